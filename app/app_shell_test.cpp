#include "app/app_shell.h"

#include <gtest/gtest.h>

#include "app/screens/app_menu.h"
#include "app/logging/app_log.h"
#include "app/notice_bands.h"
#include "app/placeholder_screens.h"
#include "app/screens/swarm_menu_bus.h"
#include "app/screens/swarm_screen.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/shared/app_theme.h"
#include "app/state/app_state_provider.h"
#include "app/state/state_test_support.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/menu_anchor.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/state_scope.h"

namespace corvane {
namespace {

using namespace ui;
using namespace state_test;
using Shown = AppNotifierTestAccess::Shown;

struct ShellFixture {
  ViewTester tester;
  StateFixture state{tester.loop()};
  AppNotifier& app = state.make();

  ShellFixture() {
    tester.mount(make<StateScope>({.overrides = {overrideWith(appStateProvider, state.app)},
                                   .child = make<RootShell>({})}));
  }
  void show(const Shown& s) {
    AppNotifierTestAccess::show(app, s);
    tester.pump();
  }
  std::string screen() const {
    if (!tester.byType<SwarmScreen>().empty()) return "SwarmScreen";
    for (const char* name : {"BootstrappingScreen", "EnvironmentPreflightScreen", "EnvironmentSetupScreen",
                             "LoginScreen", "SetupTourScreen", "SignInStepScreen"}) {
      if (!tester.byText(name).empty()) return name;
    }
    return "none";
  }
};

TEST(RootShell, ChoosesTheScreenByStatus) {
  struct Case {
    const char* name;
    Shown shown;
    const char* screen;
    bool fullWindow;
    bool updateNotice;
  } cases[] = {
      {"bootstrapping", {.status = AppStatus::bootstrapping}, "BootstrappingScreen", true, false},
      {"bootstrapping while signing in", {.status = AppStatus::bootstrapping, .signingIn = true}, "LoginScreen", true,
       false},
      {"checking the environment, update pending",
       {.status = AppStatus::checkingEnvironment, .update = UpdateInfo{"1.2.0"}}, "EnvironmentPreflightScreen", true,
       false},
      {"preparing the environment", {.status = AppStatus::preparingEnvironment}, "EnvironmentSetupScreen", true, false},
      {"unauthenticated, update pending", {.status = AppStatus::unauthenticated, .update = UpdateInfo{"1.2.0"}},
       "LoginScreen", true, true},
      {"authenticated", {.status = AppStatus::authenticated, .update = UpdateInfo{"1.2.0"}}, "SwarmScreen", false, true},
      {"a guest with the sign-in step",
       {.status = AppStatus::authenticated, .signedIn = false, .signInStepWanted = true, .update = UpdateInfo{"1.2.0"}},
       "SignInStepScreen", true, false},
      {"the set-up tour over the workspace", {.status = AppStatus::authenticated, .setupTour = true},
       "SetupTourScreen", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture f;
    f.show(c.shown);
    EXPECT_EQ(f.screen(), std::string(c.screen));
    EXPECT_EQ(f.tester.byType<FullWindowScreen>().size(), c.fullWindow ? 1u : 0u);
    EXPECT_EQ(f.tester.byType<UpdateNotice>().size(), c.updateNotice ? 1u : 0u);
    // The in-window menu bar stands above every screen but the workspace.
    const auto bars = f.tester.where([](const Element& e) {
      const auto* bar = dynamic_cast<const InWindowMenuBar*>(&e.view());
      return bar && !bar->args().compact;
    });
    EXPECT_EQ(bars.size(), c.fullWindow ? 1u : 0u);
    EXPECT_TRUE(f.tester.diagnostics().empty());
  }
}

TEST(RootShell, TheRoadFromStartUpReachesTheWorkspace) {
  ShellFixture f;
  f.state.machines->holdDaemon = true;
  f.app.bootstrap().ignore();
  f.tester.pump();
  EXPECT_EQ(f.screen(), "BootstrappingScreen");
  EXPECT_FALSE(f.tester.byText("Starting local service…").empty());
  f.state.machines->daemon.complete();
  f.tester.pump();
  EXPECT_EQ(f.screen(), "SwarmScreen");
  EXPECT_FALSE(f.tester.byText("swarm-1").empty());
}

size_t fullWindowScreens(const ViewTester& t) { return t.byType<FullWindowScreen>().size(); }

TEST(CorvaneApp, TheThemeFollowsTheAppearancePalette) {
  ViewTester tester;
  StateFixture state{tester.loop()};
  state.make();
  MemoryStore document;
  AppearancePrefsStore prefs(document);
  tester.mount(make<StateScope>({.overrides = {overrideWith(appStateProvider, state.app)},
                                 .child = make<CorvaneApp>({.prefs = &prefs})}));
  tester.pump();
  tester.pump();
  EXPECT_EQ(AppTheme::palette().value(), CorvanePalette::graphite);
  EXPECT_EQ(AppTheme::brightness().value(), Brightness::dark);
  EXPECT_EQ(fullWindowScreens(tester), 1u);

  prefs.setMode(AppearanceMode::light).ignore();
  tester.pump();
  EXPECT_EQ(AppTheme::palette().value(), prefs.value().lightPalette);
  EXPECT_EQ(AppTheme::brightness().value(), Brightness::light);
  EXPECT_EQ(fullWindowScreens(tester), 1u);

  tester.mount(coloredBox(Color(0xFF000000)));  // drops the shell before the store goes
  tester.pump();
  prefs.dispose();
  AppTheme::palette().setValue(CorvanePalette::graphite);
  AppTheme::brightness().setValue(Brightness::dark);
}

struct FlushRecordingLog final : AppLog {
  void record(AppLogLevel level, std::string_view, std::string_view message, const std::optional<std::string>&,
              const std::optional<std::string>&) override {
    lines.push_back({level, std::string(message)});
  }
  void flush(bool durable) override { flushes.push_back(durable); }
  std::vector<std::pair<AppLogLevel, std::string>> lines;
  std::vector<bool> flushes;
};

TEST(RootShell, AnExitRequestWaitsForTheLayoutFlushAtMostOneSecond) {
  struct Case {
    const char* name;
    bool fails;
  } cases[] = {{"hanging flush", false}, {"failing flush", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture f;
    auto log = std::make_shared<FlushRecordingLog>();
    setAppLog(log);
    Completer<void> flush;
    f.state.workspace->flush = flush.future();
    if (c.fails) flush.fail(std::runtime_error("disk full"));
    Future<AppExitResponse> answer = f.tester.binding().handleRequestAppExit();
    f.tester.loop().runUntilIdle();
    if (!c.fails) {
      EXPECT_FALSE(answer.isComplete());
      f.tester.loop().advance(999ms);
      EXPECT_FALSE(answer.isComplete());
      f.tester.loop().advance(1ms);
    }
    ASSERT_TRUE(answer.isComplete());
    EXPECT_EQ(answer.value(), AppExitResponse::exit);
    ASSERT_FALSE(log->flushes.empty());
    EXPECT_TRUE(log->flushes.back()) << "the log is flushed durably";
    ASSERT_FALSE(log->lines.empty());
    EXPECT_EQ(log->lines.back().first, AppLogLevel::Warn);
    setAppLog(nullptr);
  }
}

TEST(RootShell, AnExitRequestCancelsARunningSignIn) {
  ShellFixture f;
  f.app.bootstrap().ignore();
  f.tester.pump();
  f.app.login().ignore();
  f.tester.pump();
  ASSERT_TRUE(f.app.signingIn());
  Future<AppExitResponse> answer = f.tester.binding().handleRequestAppExit();
  f.tester.loop().runUntilIdle();
  EXPECT_TRUE(answer.isComplete());
  EXPECT_FALSE(f.app.signingIn());
  EXPECT_EQ(f.state.signIn->count("cancel"), 1);
}

TEST(AfterFirstFrame, TheFirstFrameShowsOnlyThePlaceholder) {
  ViewTester tester;
  std::vector<std::string> marks;
  tester.mount(make<AfterFirstFrame>({.child = make<Text>({.data = "shell"}),
                                      .speedMark = [&](const std::string& s) { marks.push_back(s); }}));
  EXPECT_EQ(tester.byKey(Key("first-frame-placeholder")).size(), 1u);
  EXPECT_TRUE(tester.byText("shell").empty());
  tester.pump();
  EXPECT_TRUE(tester.byKey(Key("first-frame-placeholder")).empty());
  EXPECT_EQ(tester.byText("shell").size(), 1u);
  tester.pump();
  EXPECT_EQ(marks, (std::vector<std::string>{"first screen built", "first screen painted"}));
}

// The shell as start-up mounts it: the home of a navigator, so that menu
// dialogs have somewhere to go.
struct MenuFixture {
  ViewTester tester;
  StateFixture state{tester.loop()};
  AppNotifier& app = state.make();
  AppKeymap keymap;

  MenuFixture() {
    tester.mount(make<StateScope>(
        {.overrides = {overrideWith(appStateProvider, state.app)},
         .child = make<KeymapProvider>({.keymap = &keymap, .child = make<Navigator>({.home = make<RootShell>({})})})}));
    AppNotifierTestAccess::show(app, {.status = AppStatus::unauthenticated});
    tester.pump();
  }
  // Sends the action as the native menu would; the call's reply.
  Future<std::optional<MethodResult>> fromMenu(const std::string& action) {
    auto reply = tester.messenger().invokeFromPlatform(kAppMenuChannel, action);
    tester.pump();
    return reply;
  }
  size_t shown(const std::string& title) const { return tester.byText(title).size(); }
  void close() {
    tester.tap(tester.one(tester.byKey(Key("menu-dialog-close"))));
    tester.pump();
  }
};

TEST(AfterFirstFrame, TheShellWaitsUntilThePlaceholderIsOnTheScreen) {
  ViewTester tester;
  Completer<void> presented;
  tester.mount(make<AfterFirstFrame>({.child = make<Text>({.data = "shell"}), .firstFramePresented = presented.future()}));
  tester.pump();
  tester.pump();
  EXPECT_EQ(tester.byKey(Key("first-frame-placeholder")).size(), 1u) << "drawn but not yet shown";
  presented.complete();
  tester.pump();
  tester.pump();
  EXPECT_TRUE(tester.byKey(Key("first-frame-placeholder")).empty());
  EXPECT_EQ(tester.byText("shell").size(), 1u);
}

TEST(RootShell, EachMenuActionOpensItsDialog) {
  struct Case {
    const char* action;
    const char* dialog;  // empty: none opens
  } cases[] = {
      {"showLayout", "LayoutPalette"},
      {"showShortcuts", "ShortcutsSheet"},  {"keyboardPractice", "KeyboardPractice"},
      {"noSuchAction", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    MenuFixture f;
    auto reply = f.fromMenu(c.action);
    if (std::string(c.dialog).empty()) {
      EXPECT_TRUE(f.tester.byKey(Key("menu-dialog-close")).empty());
      EXPECT_TRUE(reply.isComplete());
      continue;
    }
    EXPECT_EQ(f.shown(c.dialog), 1u);
    EXPECT_FALSE(reply.isComplete()) << "the reply waits for the dialog to close";
    f.close();
    EXPECT_TRUE(reply.isComplete());
    EXPECT_EQ(f.shown(c.dialog), 0u);
  }
}

TEST(RootShell, SettingsOpenAtTheExperimentalPageAndCloseBackToTheShell) {
  MenuFixture f;
  auto reply = f.fromMenu("settings");
  f.tester.pump();
  EXPECT_EQ(f.tester.byKey(Key("settings-page-experimental")).size(), 1u);
  EXPECT_FALSE(reply.isComplete());
  f.tester.tap(f.tester.one(f.tester.byKey(Key("settings-back-button"))));
  f.tester.pump();
  EXPECT_TRUE(reply.isComplete());
  EXPECT_TRUE(f.tester.byKey(Key("settings-screen")).empty());
}

TEST(RootShell, TheUpdateCheckShowsItsResultAndClosesWithItsOwnButton) {
  MenuFixture f;
  auto reply = f.fromMenu("checkForUpdates");
  // This build has no updater: the check answers that updates are off.
  EXPECT_EQ(f.shown("Updates are off for this build"), 1u);
  EXPECT_EQ(f.shown("This build does not check for or install desktop updates."), 1u);
  EXPECT_FALSE(reply.isComplete());
  f.tester.tap(f.tester.one(f.tester.byKey(Key("close-update-dialog-button"))));
  f.tester.pump();
  f.tester.pump();
  EXPECT_TRUE(reply.isComplete());
  EXPECT_EQ(f.shown("Updates are off for this build"), 0u);
}

TEST(RootShell, TheLogExportDialogOpensFromTheMenuAndClosesWithItsOwnButton) {
  MenuFixture f;
  auto reply = f.fromMenu("exportLogs");
  f.tester.pump();
  f.tester.pump();
  EXPECT_EQ(f.tester.byKey(Key("export-logs-dialog")).size(), 1u);
  EXPECT_FALSE(reply.isComplete());
  // The tool is not run under the test runner: the export fails at once.
  ASSERT_EQ(f.shown("Could not export logs"), 1u);
  f.tester.tap(f.tester.one(f.tester.byKey(Key("export-logs-close"))));
  f.tester.pump();
  f.tester.pump();
  EXPECT_TRUE(reply.isComplete());
}

TEST(RootShell, AboutShowsTheNameAndTheRunningVersion) {
  MenuFixture f;
  auto reply = f.fromMenu("showAbout");
  f.tester.pump();
  EXPECT_EQ(f.tester.byKey(Key("about-dialog")).size(), 1u);
  EXPECT_FALSE(f.tester.byText("Version ", true).empty());
  f.tester.tap(f.tester.one(f.tester.byKey(Key("about-close"))));
  f.tester.pump();
  f.tester.pump();
  EXPECT_TRUE(reply.isComplete());
  EXPECT_TRUE(f.tester.byKey(Key("about-dialog")).empty());
}

TEST(RootShell, OneMenuDialogShowsAtATime) {
  MenuFixture f;
  auto first = f.fromMenu("showShortcuts");
  auto second = f.fromMenu("settings");
  EXPECT_TRUE(second.isComplete()) << "a second dialog is ignored";
  EXPECT_TRUE(f.tester.byKey(Key("settings-screen")).empty());
  EXPECT_EQ(f.shown("ShortcutsSheet"), 1u);
  f.close();
  auto third = f.fromMenu("settings");
  f.tester.pump();
  EXPECT_EQ(f.tester.byKey(Key("settings-screen")).size(), 1u) << "the flag clears when the dialog closes";
  f.tester.pressKey(LogicalKey::escape());
  f.tester.pump();
  EXPECT_TRUE(third.isComplete());
}

TEST(RootShell, LayoutWhileItsPaletteShowsAdvancesIt) {
  MenuFixture f;
  f.fromMenu("showLayout").ignore();
  EXPECT_EQ(f.shown("choice: 0"), 1u);
  auto again = f.fromMenu("showLayout");
  EXPECT_TRUE(again.isComplete());
  EXPECT_EQ(f.shown("LayoutPalette"), 1u);
  EXPECT_EQ(f.shown("choice: 1"), 1u);
}

TEST(RootShell, TheWelcomeTourDoesNothingWhileTheSetUpTourShows) {
  MenuFixture f;
  AppNotifierTestAccess::show(f.app, {.status = AppStatus::authenticated, .setupTour = true});
  f.tester.pump();
  auto reply = f.fromMenu("welcomeTour");
  EXPECT_TRUE(reply.isComplete());
  EXPECT_TRUE(f.tester.byKey(Key("welcome-tour")).empty());
}

TEST(RootShell, TheWelcomeTourReplaysAsAPageThatEscapeCloses) {
  MenuFixture f;
  auto reply = f.fromMenu("welcomeTour");
  f.tester.pump();
  ASSERT_EQ(f.tester.byKey(Key("welcome-tour")).size(), 1u);
  EXPECT_FALSE(reply.isComplete());
  f.tester.pressKey(LogicalKey::escape());
  f.tester.pump();
  EXPECT_TRUE(reply.isComplete());
  EXPECT_TRUE(f.tester.byKey(Key("welcome-tour")).empty());
}

TEST(RootShell, TheMenuHookLivesAsLongAsTheShell) {
  MenuFixture f;
  ASSERT_TRUE(static_cast<bool>(appMenuHook()));
  InWindowMenuBar({}).runApplicationEntry("showShortcuts");
  f.tester.pump();
  EXPECT_EQ(f.shown("ShortcutsSheet"), 1u) << "a bar without a handler runs the hook";
  f.tester.mount(coloredBox(Color(0xFF000000)));
  f.tester.pump();
  EXPECT_FALSE(static_cast<bool>(appMenuHook()));
}

TEST(RootShell, LeavingTheWorkspaceHandsTheSignedOutKeymapToTheMenuOnce) {
  MenuFixture f;
  SwarmMenuState& menu = swarmMenuBus().state();
  menu.hints.clear();
  AppNotifierTestAccess::show(f.app, {.status = AppStatus::authenticated});
  f.tester.pump();
  ASSERT_FALSE(f.tester.byType<SwarmScreen>().empty());
  EXPECT_TRUE(menu.hints.empty()) << "showing the workspace hands nothing";
  AppNotifierTestAccess::show(f.app, {.status = AppStatus::unauthenticated});
  f.tester.pump();
  EXPECT_TRUE(menu.hints.count("closeActive")) << "the snapshot reached the menu";
  menu.hints.clear();
  AppNotifierTestAccess::show(f.app, {.status = AppStatus::bootstrapping});
  f.tester.pump();
  EXPECT_TRUE(menu.hints.empty()) << "once per departure";
  // Settings away from the workspace hands it again before opening.
  f.fromMenu("settings");
  f.tester.pump();
  EXPECT_FALSE(menu.hints.empty());
  EXPECT_EQ(f.tester.byKey(Key("settings-screen")).size(), 1u);
  f.tester.tap(f.tester.one(f.tester.byKey(Key("settings-back-button"))));
  f.tester.pump();
  menu.hints.clear();
}

TEST(RootShell, AMenuDialogClosesTheOpenMenusUnlessItIsRefused) {
  MenuFixture f;
  MenuController dropdown;
  dropdown.open();
  f.fromMenu("showShortcuts");
  EXPECT_EQ(f.shown("ShortcutsSheet"), 1u);
  EXPECT_FALSE(dropdown.isOpen());
  dropdown.open();
  f.fromMenu("exportLogs");
  EXPECT_EQ(f.shown("LogExportDialog"), 0u) << "one menu dialog at a time";
  EXPECT_TRUE(dropdown.isOpen());
  dropdown.close();
  f.close();
}

TEST(DeviceConflictNoticeBand, NamesTheOtherKey) {
  struct Case {
    const char* name;
    DeviceConflict conflict;
    const char* text;
  } cases[] = {
      {"held by another key", {.pub = "p", .label = " Old laptop ", .fingerprint = "AB:CD"},
       "This computer is held by another key on your account: Old laptop · AB:CD. If that was an earlier install of "
       "this computer, remove it from another device (Machines) — this computer joins on its own once it is gone."},
      {"a blank label, after joining", {.pub = "p", .label = "  ", .fingerprint = "AB:CD", .afterJoin = true},
       "Another key took this computer’s place on your account after it joined: A device · AB:CD. If you did not set "
       "up Corvane here again, remove that key from another device now (Machines)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(deviceConflictText(c.conflict), c.text);
  }
}

}  // namespace
}  // namespace corvane
