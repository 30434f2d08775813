// The root view: `CorvaneApp` applies the appearance preferences' palette to
// the theme, provides the keymap and the navigator, and draws a placeholder
// for the first frame and the root shell from the next; `RootShell` chooses
// the one screen that fills the window by the state object's status, stacks
// the update notice and the device notice bands above it, runs the
// application-menu actions (also for the `corvane/app_menu` channel and the
// process-wide hook), flushes the log when the application leaves the
// foreground, and agrees to an exit once the run is recorded clean and the
// pane layout (at most 1 s) and the log are flushed.
//
//   binding.runApp(make<StateScope>({.child = make<CorvaneApp>({.keymap = &keymap, .prefs = &appearancePrefsStore()})}));
#pragma once

#include <functional>

#include "app/shared/appearance_prefs_store.h"
#include "app/shortcuts/app_keymap.h"
#include "app/state/app_notifier.h"
#include "app/stats/corvane_stats.h"
#include "ui/widgets/framework.h"

namespace corvane {

using WorkspaceBuilder = std::function<ui::ViewPtr(AppNotifier&)>;

// The signed-in workspace.
ui::ViewPtr authenticatedWorkspace(AppNotifier& app);
// What wraps every route.
ui::ViewPtr appFrame(ui::ViewPtr child);

// Rebuilds whenever the appearance preferences notify.
class CorvaneApp final : public ui::StatefulView {
 public:
  struct Args {
    AppKeymap* keymap = nullptr;
    // None: the theme keeps its palette (tests).
    AppearancePrefsStore* prefs = nullptr;
    // None: no statistics are flushed at exit (tests).
    CorvaneStats* stats = nullptr;
    // Completes once the first frame is on the screen; none: the frame is
    // taken as shown once drawn.
    Future<void> firstFramePresented{};
    WorkspaceBuilder workspace = authenticatedWorkspace;
    ui::Key key{};
  };
  explicit CorvaneApp(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// Flushes `stats` once when the application is first asked to exit.
class StatsLifecycle final : public ui::StatefulView {
 public:
  struct Args {
    CorvaneStats* stats = nullptr;
    ui::ViewPtr child{};
    ui::Key key{};
  };
  explicit StatsLifecycle(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

class RootShell final : public ui::StatefulView {
 public:
  struct Args {
    WorkspaceBuilder workspace = authenticatedWorkspace;
    ui::Key key{};
  };
  explicit RootShell(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// Shows a box of the window's background colour until the first frame has
// been drawn (and, when given, shown on the screen), then its child;
// records "first screen built" and, one frame later, "first screen
// painted".
class AfterFirstFrame final : public ui::StatefulView {
 public:
  struct Args {
    ui::ViewPtr child{};
    std::function<void(const std::string& step)> speedMark{};
    Future<void> firstFramePresented{};
    ui::Key key{};
  };
  explicit AfterFirstFrame(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// The screen for the state, and whether it is the signed-in workspace.
struct ChosenScreen {
  ui::ViewPtr view;
  bool workspace = false;
};
ChosenScreen chooseScreen(AppNotifier& app, const WorkspaceBuilder& workspace);

}  // namespace corvane
