// The connectors controller's view of the application state: this
// computer's machine from the machines state, the "connectors" request
// through the agents state, the focused pane of the workspace, and the
// browser.
#pragma once

#include <memory>

#include "app/connectors/connectors_controller.h"

namespace corvane {

class AppNotifier;

// `app` must outlive the host.
std::unique_ptr<ConnectorsHost> makeAppConnectorsHost(AppNotifier& app);

}  // namespace corvane
