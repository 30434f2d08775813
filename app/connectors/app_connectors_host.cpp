#include "app/connectors/app_connectors_host.h"

#include "app/core/state_error.h"
#include "app/core/system_services.h"
#include "app/state/agents_state.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "app/state/workspace_state.h"

namespace corvane {

namespace {

class AppConnectorsHost final : public ConnectorsHost {
 public:
  explicit AppConnectorsHost(AppNotifier& app) : app_(app) {}

  std::optional<std::string> localMachineId() const override {
    const MachinesState* machines = machinesState();
    if (!machines) return std::nullopt;
    MachineStateRef local = machines->localMachineState();
    if (!local) return std::nullopt;
    return local->machineId;
  }

  Future<json::object> connectors(const std::string& machineId, json::object payload) override {
    auto* agents = dynamic_cast<AgentsState*>(&app_.agentsFamily());
    if (!agents) return Future<json::object>::failed(StateError("Reconnect this computer to manage its connections."));
    return agents->connectorsRequest(machineId, std::move(payload));
  }

  Future<bool> openInBrowser(const std::string& url) override { return corvane::openInBrowser(url); }

  std::optional<FocusedPane> focusedPane() const override {
    auto* workspace = dynamic_cast<WorkspaceState*>(&app_.workspaceFamily());
    TerminalPanePtr pane = workspace ? workspace->focusedPane() : nullptr;
    if (!pane) return std::nullopt;
    return FocusedPane{pane->machineId, pane->agentId};
  }

  std::optional<MachineAgents> machineAgents(const std::string& machineId) const override {
    const MachinesState* machines = machinesState();
    MachineStateRef state = machines ? machines->stateOf(machineId) : nullptr;
    if (!state) return std::nullopt;
    return MachineAgents{state->machine.shared, state->agents()};
  }

 private:
  const MachinesState* machinesState() const { return dynamic_cast<const MachinesState*>(&app_.machinesFamily()); }

  AppNotifier& app_;
};

}  // namespace

std::unique_ptr<ConnectorsHost> makeAppConnectorsHost(AppNotifier& app) {
  return std::make_unique<AppConnectorsHost>(app);
}

}  // namespace corvane
