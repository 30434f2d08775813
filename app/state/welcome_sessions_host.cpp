// The application state object as the welcome list's host: the agents of
// every machine whose daemon runs, the panes, the corvanes opened in this
// run, and the session search of the agents state.
#include <algorithm>

#include "app/core/agent.h"
#include "app/state/agent_machine_state.h"
#include "app/state/agents_state.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "app/state/welcome_sessions.h"
#include "app/state/workspace_state.h"

namespace corvane {

namespace {

class AppWelcomeHost final : public WelcomeHost {
 public:
  explicit AppWelcomeHost(AppNotifier& app) : app_(app) {}

  const Clock& clock() const override { return Loop::current().clock(); }

  std::set<std::string> knownAgentIds() const override {
    std::set<std::pair<std::string, std::string>> inPanes;
    if (auto* w = dynamic_cast<WorkspaceState*>(&app_.workspaceFamily())) {
      for (const TerminalPanePtr& pane : w->allPanes()) {
        if (pane->agentId) inPanes.emplace(pane->machineId, *pane->agentId);
      }
    }
    std::set<std::string> out;
    forEachAgent([&](const std::string& machineId, const Agent& agent) {
      if (agent.lastOpenedAt || inPanes.count({machineId, agent.id}) || app_.hasOpenedCorvane(machineId, agent.id)) {
        out.insert(agentDestinationId(machineId, agent.id));
      }
    });
    return out;
  }

  std::vector<SwarmDestination> agentRows() const override {
    std::vector<SwarmDestination> out;
    forEachAgent([&](const std::string& machineId, const Agent& agent) {
      std::optional<WallTime> last = agent.updatedAt;
      if (agent.lastOpenedAt && (!last || *agent.lastOpenedAt > *last)) last = agent.lastOpenedAt;
      out.push_back({agentDestinationId(machineId, agent.id), agent.id, machineId, agent.name, last,
                     machineName(machineId)});
    });
    return out;
  }

  std::vector<std::string> searchableMachineIds() const override {
    MachinesState* m = machines();
    return m ? m->searchableMachineIds() : std::vector<std::string>{};
  }

  Future<std::optional<std::vector<SessionContentHit>>> searchSessions(const std::string& machineId, WallTime from,
                                                                      WallTime to) override {
    auto* agents = dynamic_cast<AgentsState*>(&app_.agentsFamily());
    if (!agents) return Future<std::optional<std::vector<SessionContentHit>>>::ready(std::nullopt);
    return agents->searchSessions(machineId, "", AgentsState::SearchRange{from, to});
  }

  std::string machineName(const std::string& machineId) const override {
    for (const Machine& m : app_.machinesFamily().machines()) {
      if (m.machineId == machineId) return m.displayName();
    }
    return "";
  }

 private:
  MachinesState* machines() const { return dynamic_cast<MachinesState*>(&app_.machinesFamily()); }

  // The agents of every machine whose daemon is not reported stopped.
  template <class F>
  void forEachAgent(F&& fn) const {
    MachinesState* m = machines();
    auto* agents = dynamic_cast<AgentsState*>(&app_.agentsFamily());
    if (!m || !agents) return;
    for (const Machine& machine : app_.machinesFamily().machines()) {
      MachineStateRef s = m->stateOf(machine.machineId);
      if (!s || s->nodeOnline == std::optional<bool>(false)) continue;
      std::shared_ptr<AgentMachineState> listed = agents->stateOf(machine.machineId);
      if (!listed) continue;
      for (const Agent& agent : listed->agents()) fn(machine.machineId, agent);
    }
  }

  AppNotifier& app_;
};

}  // namespace

std::unique_ptr<WelcomeHost> welcomeHostFor(AppNotifier& app) { return std::make_unique<AppWelcomeHost>(app); }

}  // namespace corvane
