// The state object's side of a session close: the machines' agent lists
// and connections, and the agents state's bookkeeping of a stopped agent.
//
//   AppSessionCloseHost host(app);
//   SessionCloseFn close = prepareSessionClose(host, machineId, agent);
#pragma once

#include "app/state/session_close.h"

namespace corvane {

class AgentsState;
class AppNotifier;
class MachinesState;

class AppSessionCloseHost final : public SessionCloseHost {
 public:
  explicit AppSessionCloseHost(AppNotifier& app) : app_(app) {}

  int64_t epoch() const override;
  std::shared_ptr<AgentMachineState> machine(const std::string& machineId) const override;
  bool sharedFromAnotherAccount(const std::string& machineId) const override;
  bool workCurrent(const AgentMachineState& state, int64_t epoch) const override;
  std::optional<int64_t> changeMarker(const AgentMachineState& state, const std::string& agentId) const override;
  Future<boost::json::object> request(const std::string& machineId, std::string type,
                                      boost::json::object payload) override;
  Future<void> reloadMachine(const std::string& machineId) override;
  void upsertAgent(AgentMachineState& state, Agent agent) override;

 private:
  MachinesState* machines() const;
  AgentsState* agents() const;

  AppNotifier& app_;
};

}  // namespace corvane
