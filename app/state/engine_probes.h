// Which agent engines each machine has, as its daemon reports them
// (`engines_probe`, 30 s): probed once per machine state unless forced, one
// probe per machine in flight, and a failed probe keeps the previous
// availability beside the sentence of the failure.
//
//   EngineProbes probes(machines, engineIds);
//   co_await probes.probeEngines("m1");
//   std::optional<EngineAvailability> codex = probes.availability("m1", "codex");
//
// UI loop only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/launch_setup.h"
#include "app/state/agents_machines.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

struct MachineEngines {
  std::vector<EngineAvailability> engines = {};
  bool probed = false;
  std::optional<Future<void>> probe = {};  // in flight
  std::optional<std::string> error = {};   // the last failed probe's sentence
};

class EngineProbes final : public Controller {
 public:
  static constexpr char kUnreported[] = "This machine could not report its engines";

  // `engineIds`: the engine table's ids in its order.
  EngineProbes(AgentsMachines& machines, std::vector<std::string> engineIds)
      : machines_(machines), engineIds_(std::move(engineIds)) {}

  // Completes at once without a machine, or when it was probed and not forced.
  Future<void> probeEngines(const std::string& machineId, bool force = false);
  // The machine's record; null before anything was probed for its state.
  const MachineEngines* engines(const std::string& machineId) const;
  std::optional<EngineAvailability> availability(const std::string& machineId, const std::string& engine) const;
  // Told whenever a probe starts or ends.
  std::function<void()> changed;

 private:
  struct Slot {
    std::weak_ptr<AgentMachineState> state;
    MachineEngines engines;
  };
  Slot* slotOf(const std::string& machineId);
  Future<void> runProbe(std::string machineId, std::shared_ptr<AgentMachineState> state);
  void tell() {
    if (changed) changed();
    notifyListeners();
  }

  AgentsMachines& machines_;
  std::vector<std::string> engineIds_;
  std::map<std::string, Slot> slots_;
};

}  // namespace corvane
