// What the workspace screen keeps running while it is shown: the focused
// agent's pull request, the terminal colours the machines are told (sent
// again when the palette or terminal theme changes), the Companions tab's
// panes and the remote agent-message watch (started after the first frame).
//
//   WorkspaceScreenServices services({.app = app, .workspace = ws, .remoteWatch = &watch});
//   services.firstFrame();            // once the screen has drawn
//   services.scheduleCompanionWorkspace();
//   services.dispose();               // in the screen's dispose
//
// UI loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/state/workspace_pull_request.h"
#include "app/state/workspace_state.h"
#include "ui/foundation/controller.h"

namespace corvane {

class AgentMessagesRemoteWatch;
class AppNotifier;

// The `theme_set` colours of the current palette and terminal theme.
TerminalColours currentTerminalColours();

struct WorkspaceScreenServicesArgs {
  AppNotifier* app = nullptr;
  WorkspaceState* workspace = nullptr;
  AgentMessagesRemoteWatch* remoteWatch = nullptr;
  // Whether the companion creature is shown; unset: when this build offers it.
  std::function<bool()> companionShown{};
};

class WorkspaceScreenServices final : public Controller {
 public:
  using Args = WorkspaceScreenServicesArgs;
  explicit WorkspaceScreenServices(Args a);
  ~WorkspaceScreenServices() override;

  // None without a state object.
  WorkspacePullRequest* pullRequest() { return pullRequest_.get(); }
  // Starts the remote message watch (once).
  void firstFrame();
  // Keeps the Companions tab in step once after the current frame.
  void scheduleCompanionWorkspace();
  void syncCompanionWorkspace();
  void dispose() override;

 private:
  Args a_;
  std::unique_ptr<WorkspacePullRequest> pullRequest_;
  ListenerSubscription paletteSub_;
  ListenerSubscription themeSub_;
  bool companionScheduled_ = false;
  bool disposed_ = false;
};

}  // namespace corvane
