#include "app/app_shell.h"

#include <set>
#include <type_traits>
#include <variant>

#include <boost/json.hpp>

#include "app/bootstrap/window_setup.h"
#include "app/community/community_link_host.h"
#include "app/logging/speed_marks.h"
#include "app/core/process_facts.h"
#include "app/logging/app_log.h"
#include "app/app_menu.h"
#include "app/notice_bands.h"
#include "app/placeholder_screens.h"
#include "app/screens/swarm_screen.h"
#include "app/shared/app_dialog.h"
#include "app/shared/app_theme.h"
#include "app/stats/corvane_stats.h"
#include "app/terminal/pane/terminal_font_store.h"
#include "app/screens/about_dialog.h"
#include "app/screens/export_logs_dialog.h"
#include "app/screens/swarm_menu_bus.h"
#include "app/screens/transient_menus.h"
#include "app/screens/update_check_dialog.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/shortcuts/keymap_snapshot.h"
#include "app/state/app_state_provider.h"
#include "ui/foundation/async.h"
#include "ui/services/method_channel.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/menu_anchor.h"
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
    ViewPtr shell = make<StatsLifecycle>(
        {.stats = view().args().stats, .child = make<RootShell>({.workspace = view().args().workspace})});
    ViewPtr navigator = make<Navigator>({.home = shell});
    ViewPtr wrapped = make<BrightnessScope>({.child = make<KeymapProvider>({.keymap = view().args().keymap,
                                                                            .child = appFrame(navigator)})});
    if (kUnderTest()) return wrapped;
    return make<AfterFirstFrame>({.child = wrapped,
                                  .speedMark = [](const std::string& s) { SpeedMarks::launch(s); },
                                  .firstFramePresented = view().args().firstFramePresented});
  }

 private:
  ListenerSubscription prefsChanged_;
};

// A channel value as JSON: maps with text keys become objects, lists and
// number lists arrays; bytes and maps with other keys become null.
boost::json::value jsonOfChannelValue(const EncodableValue& v) {
  return std::visit(
      [](const auto& x) -> boost::json::value {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, std::vector<uint8_t>>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          boost::json::array a;
          for (const EncodableValue& e : x) a.push_back(jsonOfChannelValue(e));
          return a;
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          boost::json::object o;
          for (const auto& [key, value] : x) {
            const std::string* name = key.asString();
            if (!name) return nullptr;
            o[*name] = jsonOfChannelValue(value);
          }
          return o;
        } else if constexpr (std::is_same_v<T, std::vector<int32_t>> || std::is_same_v<T, std::vector<int64_t>> ||
                             std::is_same_v<T, std::vector<double>> || std::is_same_v<T, std::vector<float>>) {
          boost::json::array a;
          for (auto n : x) a.push_back(n);
          return a;
        } else {
          return boost::json::value(x);
        }
      },
      v.variant());
}

// Frame timings as the runtime health reads them (microseconds): the wait
// is the time before the build and between build and raster.
std::vector<FrameTiming> healthTimingsOf(const std::vector<ui::FrameTimings>& batch) {
  auto us = [](Duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); };
  std::vector<FrameTiming> out;
  for (const ui::FrameTimings& t : batch) {
    out.push_back({.vsyncStartUs = us(t.vsyncStart.time_since_epoch()),
                   .rasterFinishUs = us(t.rasterFinish.time_since_epoch()),
                   .vsyncOverheadUs = us((t.buildStart - t.vsyncStart) + (t.rasterStart - t.buildFinish)),
                   .buildUs = us(t.buildFinish - t.buildStart),
                   .rasterUs = us(t.rasterFinish - t.rasterStart)});
  }
  return out;
}

// The application's menu dialogs; at most one shows at a time.
enum class MenuDialog { none, settings, updateCheck, logExport, layoutPalette, shortcuts, keyboardPractice,
                        welcomeTour, about };

// Flushes the usage statistics the first time the application is asked to
// exit; shows its child unchanged.
class StatsLifecycleState final : public ViewState<StatsLifecycle> {
 public:
  void initState() override {
    if (!view().args().stats) return;
    observer_ = std::make_unique<StatsExitObserver>(*view().args().stats);
    ViewBinding::instance().addObserver(observer_.get());
  }
  void dispose() override {
    if (observer_) ViewBinding::instance().removeObserver(observer_.get());
  }
  ViewPtr build(BuildContext&) override { return view().args().child; }

 private:
  std::unique_ptr<StatsExitObserver> observer_;
};

class RootShellState final : public ViewState<RootShell>, public BindingObserver {
 public:
  void initState() override {
    app_ = &StateScope::read(context(), appStateProvider);
    appChanged_ = lifetime().listen(*app_, [this] { setState(); });
    ViewBinding::instance().addObserver(this);
    app_->appLifecycleChanged(ViewBinding::instance().lifecycleState());
    timings_ = ViewBinding::instance().addTimingsCallback([this](const std::vector<ui::FrameTimings>& batch) {
      if (ProductRuntimeHealth* health = app_->runtimeHealth()) health->frames(healthTimingsOf(batch));
    });
    menuChannel_.setMethodCallHandler([this](const MethodCall& call) { return answerMenuCall(call.method); });
    appMenuHook() = [this](const std::string& action) { return runAppMenuAction(action); };
  }

  void dispose() override {
    flushAppLog();
    ViewBinding::instance().removeObserver(this);
    ViewBinding::instance().removeTimingsCallback(timings_);
    menuChannel_.setMethodCallHandler(nullptr);
    appMenuHook() = nullptr;
  }

  ViewPtr build(BuildContext&) override {
    AppNotifier& app = *app_;
    ChosenScreen chosen = chooseScreen(app, view().args().workspace);
    std::vector<ViewPtr> column;
    if (!chosen.workspace) {
      column.push_back(make<InWindowMenuBar>(
          {.onAction = [this](const std::string& action) { runAppMenuAction(action).ignore(); }}));
    }
    const bool covered = app.setupTourShowing() || app.signInStepShowing();
    const bool pastSetUp = app.status() == AppStatus::unauthenticated || app.status() == AppStatus::authenticated;
    if (app.availableUpdate() && !covered && pastSetUp) column.push_back(make<UpdateNotice>({.app = &app}));
    if (chosen.workspace) {
      if (DeviceDepartedNoticeBand::hasWork(app)) column.push_back(make<DeviceDepartedNoticeBand>({.app = &app}));
      if (NewDeviceNoticeBand::hasWork(app)) column.push_back(make<NewDeviceNoticeBand>({.app = &app}));
      if (DeviceConflictNoticeBand::hasWork(app)) column.push_back(make<DeviceConflictNoticeBand>({.app = &app}));
    }
    if (workspaceShown_ && !chosen.workspace) {
      ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] { handSignedOutKeymap(); }));
    }
    workspaceShown_ = chosen.workspace;
    ViewPtr screen = chosen.view;
    if (!chosen.workspace) screen = make<FullWindowScreen>({.child = screen});
    column.push_back(make<Expanded>({.child = screen}));
    return make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = column});
  }

  void didChangeAppLifecycleState(AppLifecycleState s) override {
    if (s != AppLifecycleState::resumed) flushAppLog();
    app_->appLifecycleChanged(s);
    const bool windowStep =
        s == AppLifecycleState::resumed || s == AppLifecycleState::inactive || s == AppLifecycleState::hidden;
    if (workspaceShown_ && windowStep) app_->announceWindowForeground();
  }

  Future<AppExitResponse> didRequestAppExit() override {
    AppNotifier& app = *app_;
    if (ProductRuntimeHealth* health = app.runtimeHealth()) health->cleanExit();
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

  // Runs one application-menu action; unknown names do nothing.
  Future<void> runAppMenuAction(std::string action) {
    if (!mounted()) co_return;
    if (action == "increaseTerminalFontSize") {
      terminalFontStore().increaseSize();
    } else if (action == "decreaseTerminalFontSize") {
      terminalFontStore().decreaseSize();
    } else if (action == "resetTerminalFontSize") {
      terminalFontStore().reset();
    } else if (action == "checkForUpdates") {
      auto checking = runUpdateCheck();
      co_await checking;
    } else if (action == "showLayout" && menuDialog_ == MenuDialog::layoutPalette) {
      layoutChoice_.setValue(layoutChoice_.value() + 1);
    } else if (action == "welcomeTour" && app_->setupTourShowing()) {
      // The set-up tour already shows.
    } else if (action == "showAbout") {
      auto reading = runningAppVersion();
      const std::string version = co_await lifetime().guard(std::move(reading));
      auto opening = openMenuDialog(MenuDialog::about, dialogOf([version](BuildContext&) -> ViewPtr {
                                      return make<AboutDialog>({.version = version});
                                    }));
      co_await opening;
    } else if (action == "exportLogs") {
      auto opening = openMenuDialog(MenuDialog::logExport, [](BuildContext& c) { return showExportLogsDialog(c); });
      co_await opening;
    } else if (std::optional<MenuDialogPlan> plan = planFor(action)) {
      if (plan->which == MenuDialog::settings && !workspaceShown_) handSignedOutKeymap();
      if (plan->which == MenuDialog::layoutPalette) layoutChoice_.setValue(0);
      ValueNotifier<int>* choice = plan->which == MenuDialog::layoutPalette ? &layoutChoice_ : nullptr;
      auto opening = openMenuDialog(plan->which, placeholderOf(std::move(plan->title), std::move(plan->lines), choice));
      co_await opening;
    }
  }

  MenuDialog menuDialog() const { return menuDialog_; }

 private:
  struct MenuDialogPlan {
    MenuDialog which;
    std::string title;
    std::vector<std::string> lines;
  };
  // The menu dialogs that open straight away.
  static std::optional<MenuDialogPlan> planFor(const std::string& action) {
    if (action == "settings") return MenuDialogPlan{MenuDialog::settings, "SettingsScreen", {"section: Experimental"}};
    if (action == "showLayout") return MenuDialogPlan{MenuDialog::layoutPalette, "LayoutPalette", {}};
    if (action == "showShortcuts") return MenuDialogPlan{MenuDialog::shortcuts, "ShortcutsSheet", {}};
    if (action == "keyboardPractice") return MenuDialogPlan{MenuDialog::keyboardPractice, "KeyboardPractice", {}};
    if (action == "welcomeTour") return MenuDialogPlan{MenuDialog::welcomeTour, "WelcomeTour", {}};
    return std::nullopt;
  }

  Future<EncodableValue> answerMenuCall(std::string method) {
    auto running = runAppMenuAction(std::move(method));
    co_await running;
    co_return EncodableValue();
  }

  // The update check's result, shown as a menu dialog once it is known.
  Future<void> runUpdateCheck() {
    if (menuDialog_ != MenuDialog::none || !shellRouteIsCurrent()) co_return;
    auto checking = app_->checkForUpdates();
    const ManualUpdateCheck result = co_await lifetime().guard(std::move(checking));
    AppNotifier* app = app_;
    auto opening = openMenuDialog(MenuDialog::updateCheck,
                                  [app, result](BuildContext& c) { return showUpdateCheckDialog(c, *app, result); });
    co_await opening;
  }

  // Away from the workspace the menu bar's keymap is the signed-out one:
  // only the keys that close a tab reach the window as input.
  void handSignedOutKeymap() {
    if (!mounted()) return;
    AppKeymap* keymap = KeymapTheme::of(context(), false);
    if (!keymap) return;
    try {
      boost::json::value snapshot =
          jsonOfChannelValue(nativeKeymapSnapshot(*keymap, std::set<std::string>{"swarm.close"}));
      if (snapshot.is_object()) swarmMenuBus().send("keymapState", snapshot.as_object()).ignore();
    } catch (const std::exception& e) {
      appLog().warn("app", "the signed-out keymap did not reach the menu", std::string(e.what()));
    }
  }

  bool shellRouteIsCurrent() {
    Route* route = Route::of(context());
    return !route || route->isCurrent();
  }

  // Shows a dialog whose content `content` builds.
  static std::function<Future<void>(BuildContext&)> dialogOf(std::function<ViewPtr(BuildContext&)> content) {
    return [content](BuildContext& c) -> Future<void> {
      auto showing = showAppDialog(c, content);
      co_await showing;
    };
  }
  // The stand-in of a dialog not built yet: its name and state lines; the
  // choice, when given, is shown live.
  static std::function<Future<void>(BuildContext&)> placeholderOf(std::string title, std::vector<std::string> lines,
                                                                   ValueNotifier<int>* choice) {
    return dialogOf([title, lines, choice](BuildContext&) -> ViewPtr {
      if (!choice) return menuDialogPlaceholder(title, lines);
      return make<ListenableBuilder>({.listenable = choice, .builder = [title, lines, choice](BuildContext&, const ViewPtr&) {
                                        std::vector<std::string> shown = lines;
                                        shown.push_back("choice: " + std::to_string(choice->value()));
                                        return menuDialogPlaceholder(title, shown);
                                      }});
    });
  }

  // Opens one menu dialog unless one shows or another route covers the
  // shell; the flag clears when it closes, also on failure.
  Future<void> openMenuDialog(MenuDialog which, std::function<Future<void>(BuildContext&)> show) {
    if (menuDialog_ != MenuDialog::none || !shellRouteIsCurrent()) co_return;
    menuDialog_ = which;
    closeOpenMenus();
    dismissTransientMenus();
    std::exception_ptr failure;
    try {
      auto showing = show(context());
      co_await lifetime().guard(std::move(showing));
    } catch (...) {
      failure = std::current_exception();
    }
    menuDialog_ = MenuDialog::none;
    if (failure) std::rethrow_exception(failure);
  }

  AppNotifier* app_ = nullptr;
  ListenerSubscription appChanged_;
  MethodChannel menuChannel_{kAppMenuChannel};
  MenuDialog menuDialog_ = MenuDialog::none;
  ValueNotifier<int> layoutChoice_{0};
  bool workspaceShown_ = false;
  int timings_ = 0;
};

class AfterFirstFrameState final : public ViewState<AfterFirstFrame> {
 public:
  void initState() override {
    ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
      Future<void> presented = view().args().firstFramePresented;
      if (presented.valid() && !presented.isComplete()) {
        readyOnceShown(std::move(presented)).ignore();
        return;
      }
      becomeReady();
    }));
  }

  ViewPtr build(BuildContext&) override {
    if (ready_) return view().args().child;
    const Color background = colorsOf(AppTheme::paletteFor(AppTheme::brightness().value())).windowBg;
    return coloredBox(background, nullptr, Key("first-frame-placeholder"));
  }

 private:
  // The shell's first build (text, fonts) waits until the placeholder is on
  // the screen.
  Future<void> readyOnceShown(Future<void> presented) {
    co_await lifetime().guard(std::move(presented));
    becomeReady();
  }

  void becomeReady() {
    setState([this] { ready_ = true; });
    mark("first screen built");
    ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] { mark("first screen painted"); }));
  }

  void mark(const std::string& step) {
    if (view().args().speedMark) view().args().speedMark(step);
  }
  bool ready_ = false;
};

}  // namespace

ViewPtr authenticatedWorkspace(AppNotifier& app) {
  AppNotifier* a = &app;
  return make<SwarmScreen>({.app = a,
                            .signInSteps = [a] { return make<SignInStepScreen>({.app = a}); },
                            .revealWindow = []() -> Future<void> {
                              if (ui::WindowControl* w = ui::desktopWindowControl()) return revealWindow(*w);
                              return readyVoid();
                            }});
}

ViewPtr appFrame(ViewPtr child) { return make<CommunityLinkHost>({.child = std::move(child)}); }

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

std::unique_ptr<State> StatsLifecycle::createState() const { return std::make_unique<StatsLifecycleState>(); }
std::unique_ptr<State> RootShell::createState() const { return std::make_unique<RootShellState>(); }
std::unique_ptr<State> AfterFirstFrame::createState() const { return std::make_unique<AfterFirstFrameState>(); }
std::unique_ptr<State> CorvaneApp::createState() const { return std::make_unique<CorvaneAppState>(); }

}  // namespace corvane
