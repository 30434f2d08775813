// The agents whose turn started on a local model that was asleep and is
// still being woken: `starting` at first, `stillStarting` after 60 s without
// output, gone after 180 s, at the first output or at the end of the turn.
// The terminal panel shows the phase while nothing is printed yet.
//
//   ModelStartWatch watch(loop);
//   watchModelStart(watch, machineState, "turn_started", payload, frame);
//   if (watch.phaseOf("m1", "a1") == ModelStartPhase::stillStarting) ...
#pragma once

#include <boost/json/object.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/state/agent_machine_state.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/loop.h"

namespace corvane {

enum class ModelStartPhase { starting, stillStarting };

class ModelStartWatch final : public ChangeNotifier {
 public:
  static constexpr Duration kSlow = std::chrono::seconds(60);
  static constexpr Duration kLimit = std::chrono::seconds(180);

  explicit ModelStartWatch(Loop& loop) : loop_(loop) {}

  // Keeps a wait that already runs.
  void start(const std::string& machineId, const std::string& agentId);
  void end(const std::string& machineId, const std::string& agentId);
  std::optional<ModelStartPhase> phaseOf(const std::string& machineId, const std::string& agentId) const;
  void clear();

 private:
  struct Wait {
    ModelStartPhase phase = ModelStartPhase::starting;
    Timer slow;
    Timer limit;
  };
  static std::string keyOf(const std::string& machineId, const std::string& agentId);

  Loop& loop_;
  std::map<std::string, std::shared_ptr<Wait>> waits_;
};

// Feeds the watch from a daemon event of the machine: a turn that starts
// (not replayed) on an asleep or waking local model starts a wait; output
// or the end of the turn ends it.
void watchModelStart(ModelStartWatch& watch, const AgentMachineState& state, const std::string& type,
                     const boost::json::object& payload, const boost::json::object& frame);

}  // namespace corvane
