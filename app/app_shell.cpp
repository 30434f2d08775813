#include "app/app_shell.h"

#include "app/bootstrap/speed_marks.h"
#include "app/core/process_facts.h"
#include "app/logging/app_log.h"
#include "app/placeholder_screens.h"
#include "app/screens/swarm_screen.h"
#include "app/shared/app_theme.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/state/app_state_provider.h"
#include "ui/foundation/async.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/state_scope.h"
#include "ui/widgets/view_binding.h"

namespace corvane {

using namespace ui;

namespace {

// Sets the theme's palette and brightness to the preferences' palette.
void applyAppearance(const AppearancePrefs& prefs) {
  AppTheme::palette().setValue(prefs.palette);
  AppTheme::brightness().setValue(brightnessOf(prefs.palette));
}

class CorvaneAppState final : public ViewState<CorvaneApp> {
 public:
  void initState() override {
    if (AppearancePrefsStore* prefs = view().args().prefs) {
      applyAppearance(prefs->value());
      prefsChanged_ = lifetime().listen(*prefs, [this, prefs] {
        applyAppearance(prefs->value());
        setState();
      });
    }
  }

  ViewPtr build(BuildContext&) override {
    ViewPtr shell = make<RootShell>({.workspace = view().args().workspace});
    ViewPtr wrapped = make<BrightnessScope>({.child = make<KeymapProvider>({.keymap = view().args().keymap,
                                                                            .child = appFrame(shell)})});
    if (kUnderTest()) return wrapped;
    return make<AfterFirstFrame>({.child = wrapped, .speedMark = [](const std::string& s) { SpeedMarks::launch(s); }});
  }

 private:
  ListenerSubscription prefsChanged_;
};

class RootShellState final : public ViewState<RootShell>, public BindingObserver {
 public:
  void initState() override {
    app_ = &StateScope::read(context(), appStateProvider);
    appChanged_ = lifetime().listen(*app_, [this] { setState(); });
    ViewBinding::instance().addObserver(this);
    app_->appLifecycleChanged(ViewBinding::instance().lifecycleState());
  }

  void dispose() override {
    flushAppLog();
    ViewBinding::instance().removeObserver(this);
  }

  ViewPtr build(BuildContext&) override {
    AppNotifier& app = *app_;
    ChosenScreen chosen = chooseScreen(app, view().args().workspace);
    std::vector<ViewPtr> column;
    const bool covered = app.setupTourShowing() || app.signInStepShowing();
    const bool pastSetUp = app.status() == AppStatus::unauthenticated || app.status() == AppStatus::authenticated;
    if (app.availableUpdate() && !covered && pastSetUp) column.push_back(make<UpdateNotice>({.app = &app}));
    ViewPtr screen = chosen.view;
    if (!chosen.workspace) screen = make<FullWindowScreen>({.child = screen});
    column.push_back(make<Expanded>({.child = screen}));
    return make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = column});
  }

  void didChangeAppLifecycleState(AppLifecycleState s) override {
    if (s != AppLifecycleState::resumed) flushAppLog();
    app_->appLifecycleChanged(s);
  }

  Future<AppExitResponse> didRequestAppExit() override {
    AppNotifier& app = *app_;
    app.cancelLogin();
    try {
      auto flushing = withTimeout(app.flushPaneLayout(), 1s);
      co_await lifetime().guard(std::move(flushing));
    } catch (const TimeoutError&) {
      appLog().warn("app", "pane layout flush took longer than 1 s at exit");
    } catch (const std::exception& e) {
      // Logged, and the exit goes on: a failing flush must not keep the window open.
      appLog().warn("app", "pane layout flush failed at exit", std::string(e.what()));
    }
    flushAppLog(true);
    co_return AppExitResponse::exit;
  }

 private:
  AppNotifier* app_ = nullptr;
  ListenerSubscription appChanged_;
};

class AfterFirstFrameState final : public ViewState<AfterFirstFrame> {
 public:
  void initState() override {
    ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
      setState([this] { ready_ = true; });
      mark("first screen built");
      ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] { mark("first screen painted"); }));
    }));
  }

  ViewPtr build(BuildContext&) override {
    if (ready_) return view().args().child;
    const Color background = colorsOf(AppTheme::paletteFor(AppTheme::brightness().value())).windowBg;
    return coloredBox(background, nullptr, Key("first-frame-placeholder"));
  }

 private:
  void mark(const std::string& step) {
    if (view().args().speedMark) view().args().speedMark(step);
  }
  bool ready_ = false;
};

}  // namespace

ViewPtr authenticatedWorkspace(AppNotifier& app) { return make<SwarmScreen>({.app = &app}); }

ViewPtr appFrame(ViewPtr child) { return child; }

ChosenScreen chooseScreen(AppNotifier& app, const WorkspaceBuilder& workspace) {
  if (app.setupTourShowing()) return {make<SetupTourScreen>({.app = &app}), false};
  if (app.signInStepShowing()) return {make<SignInStepScreen>({.app = &app}), false};
  switch (app.status()) {
    case AppStatus::bootstrapping:
      if (app.signingIn()) return {make<LoginScreen>({.app = &app}), false};
      return {make<BootstrappingScreen>({.app = &app}), false};
    case AppStatus::checkingEnvironment:
      return {make<EnvironmentPreflightScreen>({.app = &app}), false};
    case AppStatus::preparingEnvironment:
      return {make<EnvironmentSetupScreen>({.app = &app}), false};
    case AppStatus::unauthenticated:
      return {make<LoginScreen>({.app = &app}), false};
    case AppStatus::authenticated:
      return {workspace(app), true};
  }
  return {make<BootstrappingScreen>({.app = &app}), false};
}

std::unique_ptr<State> RootShell::createState() const { return std::make_unique<RootShellState>(); }
std::unique_ptr<State> AfterFirstFrame::createState() const { return std::make_unique<AfterFirstFrameState>(); }
std::unique_ptr<State> CorvaneApp::createState() const { return std::make_unique<CorvaneAppState>(); }

}  // namespace corvane
