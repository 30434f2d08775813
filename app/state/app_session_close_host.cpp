#include "app/state/app_session_close_host.h"

#include <stdexcept>

#include "app/state/agent_machine_state.h"
#include "app/state/agents_state.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"

namespace corvane {

MachinesState* AppSessionCloseHost::machines() const {
  return dynamic_cast<MachinesState*>(&app_.machinesFamily());
}

AgentsState* AppSessionCloseHost::agents() const {
  MachinesState* m = machines();
  return m ? m->agents() : nullptr;
}

int64_t AppSessionCloseHost::epoch() const { return app_.authWork(); }

std::shared_ptr<AgentMachineState> AppSessionCloseHost::machine(const std::string& machineId) const {
  MachinesState* m = machines();
  return m ? m->agentState(machineId) : nullptr;
}

bool AppSessionCloseHost::sharedFromAnotherAccount(const std::string& machineId) const {
  MachinesState* m = machines();
  std::optional<AgentMachineFacts> facts = m ? m->facts(machineId) : std::nullopt;
  return facts && facts->shared;
}

bool AppSessionCloseHost::workCurrent(const AgentMachineState& state, int64_t epoch) const {
  if (epoch != app_.authWork()) return false;
  MachinesState* m = machines();
  return m && m->agentState(state.machineId).get() == &state;
}

std::optional<int64_t> AppSessionCloseHost::changeMarker(const AgentMachineState& state,
                                                         const std::string& agentId) const {
  return AgentMachineState::seqIn(state.agentChangeSeqs, agentId);
}

Future<boost::json::object> AppSessionCloseHost::request(const std::string& machineId, std::string type,
                                                         boost::json::object payload) {
  MachinesState* m = machines();
  if (!m) throw std::runtime_error("No machines state.");
  std::shared_ptr<MachineConn> conn = co_await m->openConn(machineId);
  auto asking = conn->request(type, std::move(payload));
  co_return co_await asking;
}

Future<void> AppSessionCloseHost::reloadMachine(const std::string& machineId) {
  MachinesState* m = machines();
  return m ? m->forceMachineReload(machineId) : readyVoid();
}

void AppSessionCloseHost::upsertAgent(AgentMachineState& state, Agent agent) {
  // Without the agents state the machine's next report shows the change.
  if (AgentsState* a = agents()) a->upsertAgent(state, std::move(agent));
  app_.workspaceChanged();
}

}  // namespace corvane
