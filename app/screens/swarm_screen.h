// The signed-in workspace: the title bar with the workspace tabs, the pane
// canvas of every tab (the active one on stage) and the status bar. While
// shown it holds the state object's screen hooks (each cleared at dispose
// only while it still holds this screen's handler) and is the menu bus's
// handler; at dispose it publishes an empty, disabled menu.
//
//   make<SwarmScreen>({.app = &app});
#pragma once

#include "app/state/app_notifier.h"
#include "app/state/workspace_state.h"
#include "ui/services/window_control.h"
#include "ui/widgets/framework.h"

namespace corvane {

class SwarmMenuBus;

struct SwarmScreenArgs {
  AppNotifier* app = nullptr;
  // None: the state object's own workspace (none when it has no tabs).
  WorkspaceState* workspace = nullptr;
  // What tells the screen to rebuild; none: the state object.
  Listenable* changes = nullptr;
  // None: the process-wide bus.
  SwarmMenuBus* menuBus = nullptr;
  // None: the program's window.
  ui::WindowControl* window = nullptr;
  // The sign-in steps the title bar's "Sign in" puts over the window.
  std::function<ui::ViewPtr()> signInSteps{};
  // Brings the window to the front (tray and notice openings); none: not.
  std::function<Future<void>()> revealWindow{};
  ui::Key key{};
};

class SwarmScreen final : public ui::StatefulView {
 public:
  using Args = SwarmScreenArgs;
  explicit SwarmScreen(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
