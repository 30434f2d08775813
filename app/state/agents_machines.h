// What the agents state asks of the machines state: the facts of a machine
// in the machine table, the agents half of its state object (the one agent
// list of the machine), its daemon connection, and the machine operations
// that agent events and actions start. The machines state implements it;
// tests give a small fake.
//
//   std::optional<AgentMachineFacts> m = machines.facts("machine-1");
//   if (!m) return;                       // not in the machine table
//   auto opening = machines.openConn("machine-1");
//   std::shared_ptr<MachineConn> conn = co_await opening;
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/agent_project.h"
#include "app/core/machine.h"
#include "app/state/agent_machine_state.h"
#include "app/state/machine_pool.h"
#include "app/ws/local_cli_discovery.h"
#include "ui/foundation/future.h"

namespace corvane {

class AgentsState;

struct AgentMachineFacts {
  std::string displayName;
  bool thisComputer = false;
  bool localEndpoint = false;  // served by a local endpoint
  bool ownDaemon = false;      // this computer's own daemon
  bool shared = false;         // another account's machine, view-only
  std::optional<MachineShare> share;  // reached the user through a share
  bool connected = false;
  std::optional<bool> nodeOnline;
  bool needsLink = false;
  bool capabilitiesKnown = false;  // its terminal capabilities were read
  bool tmuxTerminals = false;
  bool agentInstructions = false;
  int64_t discoveryRound = 0;

  bool local() const { return thisComputer || localEndpoint; }
};

class AgentsMachines {
 public:
  virtual ~AgentsMachines() = default;

  // None when the machine is not in the machine table.
  virtual std::optional<AgentMachineFacts> facts(const std::string& machineId) const = 0;
  // The agents half of the machine's state object; null when the machine is
  // not in the table. The same object while the machine stays listed.
  virtual std::shared_ptr<AgentMachineState> agentState(const std::string& machineId) const = 0;
  // Every machine's, in table order.
  virtual std::vector<std::shared_ptr<AgentMachineState>> agentStates() const = 0;
  virtual bool hasPool() const = 0;
  // The project an agent of the machine works in, as the machine knows it.
  virtual std::optional<AgentProject> projectOf(const std::string& /*machineId*/, const std::string& /*agentId*/) const {
    return std::nullopt;
  }
  // The local endpoint the machine is served by, if any.
  virtual std::optional<LocalCliEndpoint> localEndpointOf(const std::string& /*machineId*/) const {
    return std::nullopt;
  }
  // The local daemon transport of this computer's discovery; null when none.
  virtual std::shared_ptr<LocalDaemonTransport> localTransport() const { return nullptr; }
  // The machine's connection; fails with the connection layer's refusal.
  virtual Future<std::shared_ptr<MachineConn>> openConn(const std::string& machineId) = 0;
  // The pool's current connection, if any; never makes one.
  virtual std::shared_ptr<MachineConn> currentConn(const std::string& machineId) const = 0;
  // The agents state over this table (null when it goes): the machines
  // state hands it its daemon events and agent-list steps.
  virtual void attachAgents(AgentsState* /*agents*/) {}

  // Machine operations started by agent events; the least versions do nothing.
  // A forced reload of the machine's agent data; done when it ends.
  virtual Future<void> forceMachineReload(const std::string& /*machineId*/) { return readyVoid(); }
  virtual void healLocalMachine(const std::string& /*machineId*/, const std::string& /*reason*/) {}
  virtual void rereadMachinesInBackground() {}                        // forced
  virtual void rereadMachines() {}
  virtual Future<void> applyNodeStatus(const std::string& /*machineId*/, bool /*online*/) { return readyVoid(); }
  virtual void markDisconnected(const std::string& /*machineId*/) {}
  virtual void noteSharingEnded(const std::string& /*machineId*/) {}
  virtual void sharesChanged() {}
  virtual void stopOfflineRetry(const std::string& /*machineId*/) {}
  // After a model wake was adopted: while `waking` says so, `refresh` runs
  // every 5 s (when the application is in front), for up to 60 s.
  virtual void followWake(const std::string& /*machineId*/, std::function<bool()> /*waking*/,
                          std::function<void()> /*refresh*/) {}
  virtual void stopWakeFollowers() {}
  // The refusal text of a machine selection for the machine.
  virtual std::string machineSelectErrorText(const std::string& code, const std::string& machineName) const {
    return "Could not select " + machineName + ": " + code;
  }
};

}  // namespace corvane
