#include "app/screens/swarm_screen.h"

#include <gtest/gtest.h>

#include "app/screens/layout_palette.h"
#include "app/screens/move_pane_palette.h"
#include "app/screens/screens_test_support.h"
#include "app/screens/swarm_menu_bus.h"
#include "app/shortcuts/app_keymap.h"
#include "app/shortcuts/shortcuts_browser.h"
#include "app/state/session_close_test_support.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"

namespace corvane {
namespace {

using namespace ui;
using screens_test::WorkspaceScene;

constexpr char kThreeTabs[] =
    R"([{"id":"t1","name":"One","panes":[{"machineId":"m","agentId":"a"},{"machineId":"m","agentId":"b"}]},)"
    R"({"id":"t2","name":"Two","panes":[{"machineId":"m","agentId":"c"}]},)"
    R"({"id":"t3","name":"Three","panes":[{"machineId":"m","agentId":"d"}]}])";

struct ScreenScene : WorkspaceScene {
  ScreenScene() { restore(kThreeTabs, "t1"); }
  // The screen goes before the bus and the state it holds.
  ~ScreenScene() { unmount(); }
  // Under a navigator the screen's dialogs can open.
  void mount(bool underNavigator = false) {
    ViewPtr screen = make<SwarmScreen>({.app = &app, .workspace = &workspace, .changes = &changes, .menuBus = &bus});
    tester.mount(underNavigator ? make<Navigator>({.home = screen}) : screen);
    tester.pump();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      tester.loop().runUntilIdle();
      changed();
    }
  }
  void unmount() {
    tester.mount(make<SizedBox>({}));
    tester.pump();
  }
  void changed() {
    changes.notifyListeners();
    tester.pump();
  }
  Future<boost::json::value> send(const std::string& method, boost::json::object args = {}) {
    Future<boost::json::value> f = bus.receive({method, std::move(args)});
    tester.pump();
    changed();
    return f;
  }
  std::vector<std::string> tabIds() const { return workspace_test::tabIdsOf(workspace); }

  state_test::StateFixture state{tester.loop()};
  AppNotifier& app = state.make();
  ChangeNotifier changes;
  SwarmMenuBus bus;
};

bool allHooksSet(ScreenHooks& h) {
  return h.deviceNavigationGate && h.deviceFormHandler && h.sessionCloseReview && h.companionAgentChange &&
         h.companionAgentCheck && h.paneAgentsOpener && h.paneActionHint && h.notificationOffer && h.notificationTap;
}
bool anyHookSet(ScreenHooks& h) {
  return h.deviceNavigationGate || h.deviceFormHandler || h.sessionCloseReview || h.companionAgentChange ||
         h.companionAgentCheck || h.paneAgentsOpener || h.paneActionHint || h.notificationOffer || h.notificationTap;
}

TEST(SwarmScreen, InstallsItsHooksAndClearsOnlyItsOwn) {
  ScreenScene s;
  ScreenHooks& hooks = s.app.screenHooks();
  EXPECT_FALSE(anyHookSet(hooks));
  s.mount();
  EXPECT_TRUE(allHooksSet(hooks));
  EXPECT_TRUE(s.bus.hasHandler());
  // A newer screen took one hook over: it stays after this screen goes.
  int newer = 0;
  hooks.paneActionHint.set([&](const std::string&) { ++newer; });
  s.unmount();
  ASSERT_TRUE(hooks.paneActionHint);
  hooks.paneActionHint("x");
  EXPECT_EQ(newer, 1);
  EXPECT_FALSE(hooks.deviceNavigationGate || hooks.sessionCloseReview || hooks.notificationTap);
}

TEST(SwarmScreen, DisposeClearsTheHandlerThenPublishesAnEmptyMenu) {
  ScreenScene s;
  s.mount();
  EXPECT_EQ(s.bus.state().enabled, true);
  s.send("select", {{"id", "t2"}});
  EXPECT_EQ(s.workspace.activeSwarmId(), "t2");
  std::vector<bool> handlerWhenPublished;
  s.bus.state().addListener([&] { handlerWhenPublished.push_back(s.bus.hasHandler()); });
  s.unmount();
  EXPECT_EQ(handlerWhenPublished, std::vector<bool>{false});
  EXPECT_EQ(s.bus.state().enabled, false);
  EXPECT_EQ(s.bus.state().canReopen, std::nullopt);
  EXPECT_TRUE(s.bus.receive({"select", boost::json::object{{"id", "t1"}}}).value().is_null());
  EXPECT_EQ(s.workspace.activeSwarmId(), "t2");
}

TEST(SwarmScreen, NativeActionsRunTheirOperation) {
  struct Case {
    const char* name;
    std::string method;
    boost::json::object args;
    std::function<void(ScreenScene&)> check;
  };
  const std::vector<Case> cases = {
      {"select", "select", {{"id", "t3"}}, [](ScreenScene& s) { EXPECT_EQ(s.workspace.activeSwarmId(), "t3"); }},
      {"select without a text id", "select", {{"id", 3}},
       [](ScreenScene& s) { EXPECT_EQ(s.workspace.activeSwarmId(), "t1"); }},
      {"row envelope", "rowAction", {{"method", "next"}, {"arguments", boost::json::object{}}},
       [](ScreenScene& s) { EXPECT_EQ(s.workspace.activeSwarmId(), "t2"); }},
      {"row envelope without a method", "rowAction", {{"method", 7}},
       [](ScreenScene& s) { EXPECT_EQ(s.workspace.activeSwarmId(), "t1"); }},
      {"previous wraps", "previous", {}, [](ScreenScene& s) { EXPECT_EQ(s.workspace.activeSwarmId(), "t3"); }},
      {"new tab", "new", {}, [](ScreenScene& s) { EXPECT_EQ(s.tabIds().size(), 4u); }},
      {"close", "close", {{"id", "t2"}},
       [](ScreenScene& s) { EXPECT_EQ(s.tabIds(), (std::vector<std::string>{"t1", "t3"})); }},
      {"reorder", "reorder", {{"id", "t3"}, {"index", 0}},
       [](ScreenScene& s) { EXPECT_EQ(s.tabIds(), (std::vector<std::string>{"t3", "t1", "t2"})); }},
      {"reorder without an index", "reorder", {{"id", "t3"}},
       [](ScreenScene& s) { EXPECT_EQ(s.tabIds(), (std::vector<std::string>{"t1", "t2", "t3"})); }},
      {"zoom", "zoomPane", {}, [](ScreenScene& s) { EXPECT_TRUE(s.workspace.activeSwarm().zoomedPaneId); }},
      {"close the focused pane", "closePane", {},
       [](ScreenScene& s) { EXPECT_EQ(s.workspace.activeSwarm().panes.size(), 1u); }},
      {"unknown", "noSuchAction", {}, [](ScreenScene& s) { EXPECT_EQ(s.tabIds().size(), 3u); }},
      {"pending keys", "keymapPending", {{"keys", boost::json::array{"ctrl+k", "g"}}},
       [](ScreenScene& s) { EXPECT_EQ(s.tester.byText(" …  Esc to cancel", true).size(), 1u); }},
      {"five pending keys", "keymapPending", {{"keys", boost::json::array{"a", "b", "c", "d", "e"}}},
       [](ScreenScene& s) { EXPECT_TRUE(s.tester.byText("Esc to cancel", true).empty()); }},
  };
  for (const Case& c : cases) {
    ScreenScene s;
    s.mount();
    s.send(c.method, c.args).ignore();
    SCOPED_TRACE(c.name);
    c.check(s);
  }
}

TEST(SwarmScreen, MiddleClickClosesTheTabItWasPressedAndReleasedOn) {
  ScreenScene s;
  s.mount();
  auto centre = [&](const char* id) { return s.tester.rectOf(s.tester.one(s.tester.byKey(Key(std::string("tab:") + id)))).center(); };
  // Press on one tab, release on another: nothing closes.
  s.tester.sendPointer({.kind = PointerEventKind::down, .pointer = 1, .buttons = kMiddleButton, .position = centre("t2")});
  s.tester.sendPointer({.kind = PointerEventKind::move, .pointer = 1, .buttons = kMiddleButton, .position = centre("t3")});
  s.tester.sendPointer({.kind = PointerEventKind::up, .pointer = 1, .buttons = kMiddleButton, .position = centre("t3")});
  s.changed();
  EXPECT_EQ(s.tabIds().size(), 3u);
  s.tester.sendPointer({.kind = PointerEventKind::down, .pointer = 2, .buttons = kMiddleButton, .position = centre("t2")});
  s.tester.sendPointer({.kind = PointerEventKind::up, .pointer = 2, .buttons = kMiddleButton, .position = centre("t2")});
  s.changed();
  EXPECT_EQ(s.tabIds(), (std::vector<std::string>{"t1", "t3"}));
}

TEST(SwarmScreen, TabsAndStatusShowTheWorkspace) {
  ScreenScene s;
  s.mount();
  for (const char* name : {"One", "Two", "Three"}) EXPECT_EQ(s.tester.byText(name).size(), 1u) << name;
  EXPECT_EQ(s.tester.byText("Corvanes 4").size(), 1u);
  EXPECT_EQ(s.tester.byKey(Key("workspace-pane-context")).size(), 1u);
  s.tester.tap(s.tester.one(s.tester.byText("Two")));
  s.changed();
  EXPECT_EQ(s.workspace.activeSwarmId(), "t2");
}

// Closing the pane of a working agent asks first; Stop stops the session
// with "now" and closes the pane, Keep open leaves both.
TEST(SwarmScreen, ClosingABusySessionsPaneAsksBeforeStoppingIt) {
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stop" : "keep open");
    ScreenScene s;
    session_close_test::FakeCloseHost daemon;
    Agent agent;
    agent.id = "a";
    agent.name = "builder";
    agent.sessionId = "s1";
    agent.createdAt = WallTime{} + std::chrono::seconds(1000);
    agent.closeSupported = true;
    agent.terminalAvailable = true;
    s.rig.host.agents[{"m", "a"}] = agent;
    s.rig.host.machines.insert("m");
    daemon.state = std::make_shared<AgentMachineState>("m");
    daemon.state->setAgents({agent});
    daemon.answer = [&daemon] {
      const bool inspecting = daemon.sent.back().payload.at("mode") == "inspect";
      return Future<boost::json::object>::ready(inspecting ? boost::json::object{{"activity", "working"}}
                                                           : boost::json::object{{"closed", true}});
    };
    s.rig.host.sessionClose = &daemon;
    s.mount(true);
    const int paneId = s.workspace.paneOfAgent("m", "a")->id;
    s.workspace.requestClosePane(paneId).ignore();
    s.settle();
    ASSERT_EQ(s.tester.byKey(Key("session-close-prompt")).size(), 1u);
    EXPECT_FALSE(s.tester.byText("builder").empty());
    if (stop) {
      s.tester.tap(s.tester.one(s.tester.byKey(Key("session-close-now"))));
    } else {
      s.tester.pressKey(LogicalKey::escape());
    }
    s.settle();
    EXPECT_TRUE(s.tester.byKey(Key("session-close-prompt")).empty());
    std::vector<std::string> modes;
    for (const auto& sent : daemon.sent) modes.push_back(std::string(sent.payload.at("mode").as_string()));
    const std::vector<std::string> expected = stop ? std::vector<std::string>{"inspect", "now"}
                                                   : std::vector<std::string>{"inspect"};
    EXPECT_EQ(modes, expected);
    EXPECT_EQ(s.workspace.activeSwarm().paneById(paneId) == nullptr, stop);
    s.unmount();
  }
}

// The keymap's binding of an id, pressed with its modifiers held.
void pressBinding(ViewTester& t, const std::string& id) {
  AppKeymap keymap;
  const std::vector<KeyBinding> bindings = keymap.bindings(id, KeymapContext::workspace);
  ASSERT_FALSE(bindings.empty()) << id;
  const KeyStroke& s = bindings[0].strokes()[0];
  std::vector<LogicalKey> mods;
  if (s.control) mods.push_back(LogicalKey::controlLeft());
  if (s.alt) mods.push_back(LogicalKey::altLeft());
  if (s.shift) mods.push_back(LogicalKey::shiftLeft());
  if (s.meta) mods.push_back(LogicalKey::metaLeft());
  for (LogicalKey m : mods) t.sendKeyEvent({KeyEventKind::down, m, {m.id}});
  ASSERT_EQ(s.key.size(), 1u) << s.toString();
  LogicalKey k = LogicalKey::character(char32_t(s.key[0]));
  t.sendKeyEvent({KeyEventKind::down, k, {k.id}});
  t.sendKeyEvent({KeyEventKind::up, k, {k.id}});
  for (LogicalKey m : mods) t.sendKeyEvent({KeyEventKind::up, m, {m.id}});
  t.pump();
}

// A key binding and the menu's keymap command run through the command
// map; while the screen's dialog is up neither runs.
TEST(SwarmScreen, KeysAndMenuCommandsRunTheMapOnlyWhileNoDialogIsUp) {
  ScreenScene s;
  s.mount(true);
  pressBinding(s.tester, "pane.zoom");
  s.changed();
  EXPECT_TRUE(s.workspace.activeSwarm().zoomedPaneId);
  s.send("keymapCommand", {{"command", "pane.zoom"}}).ignore();
  EXPECT_FALSE(s.workspace.activeSwarm().zoomedPaneId);

  s.send("keymapCommand", {{"command", "keyboard.help"}}).ignore();
  s.settle();
  ASSERT_FALSE(s.tester.byType<ShortcutsBrowser>().empty());
  s.send("keymapCommand", {{"command", "pane.zoom"}}).ignore();
  pressBinding(s.tester, "pane.zoom");
  s.changed();
  EXPECT_FALSE(s.workspace.activeSwarm().zoomedPaneId);
  s.send("keymapCommand", {{"command", "swarm.new"}}).ignore();
  EXPECT_EQ(s.tabIds().size(), 3u);

  s.tester.pressKey(LogicalKey::escape());
  s.settle();
  EXPECT_TRUE(s.tester.byType<ShortcutsBrowser>().empty());
  s.send("keymapCommand", {{"command", "swarm.new"}}).ignore();
  EXPECT_EQ(s.tabIds().size(), 4u);
}

// The layout and move-pane commands open their palettes, one at a time.
TEST(SwarmScreen, LayoutAndMovePaneCommandsOpenTheirPalettes) {
  ScreenScene s;
  s.mount(true);
  s.send("keymapCommand", {{"command", "pane.layout"}}).ignore();
  s.settle();
  ASSERT_EQ(s.tester.byType<LayoutPalette>().size(), 1u);
  s.send("keymapCommand", {{"command", "pane.move_to_tab"}}).ignore();
  s.settle();
  EXPECT_TRUE(s.tester.byType<MovePanePalette>().empty());
  s.tester.pressKey(LogicalKey::escape());
  s.settle();
  EXPECT_TRUE(s.tester.byType<LayoutPalette>().empty());

  s.send("keymapCommand", {{"command", "pane.move_to_tab"}}).ignore();
  s.settle();
  EXPECT_EQ(s.tester.byType<MovePanePalette>().size(), 1u);
  s.tester.pressKey(LogicalKey::escape());
  s.settle();
  EXPECT_TRUE(s.tester.byType<MovePanePalette>().empty());
}

// Holding Control alone shows each tab's select key in its chip.
TEST(SwarmScreen, ControlHeldAloneRevealsTheTabShortcuts) {
  ScreenScene s;
  s.mount();
  EXPECT_TRUE(s.keysStartingWith("tab-shortcut:").empty());
  const LogicalKey ctrl = LogicalKey::controlLeft(), shift = LogicalKey::shiftLeft();
  s.tester.sendKeyEvent({KeyEventKind::down, ctrl, {ctrl.id}});
  s.tester.pump();
  EXPECT_EQ(s.keysStartingWith("tab-shortcut:").size(), 3u);
  s.tester.sendKeyEvent({KeyEventKind::down, shift, {shift.id}});
  s.tester.pump();
  EXPECT_TRUE(s.keysStartingWith("tab-shortcut:").empty());
  s.tester.sendKeyEvent({KeyEventKind::up, shift, {shift.id}});
  s.tester.sendKeyEvent({KeyEventKind::up, ctrl, {ctrl.id}});
  s.tester.pump();
  EXPECT_TRUE(s.keysStartingWith("tab-shortcut:").empty());
}

// A tab dragged along the strip lands in the slot under its centre.
TEST(SwarmScreen, DraggingATabReordersTheStrip) {
  ScreenScene s;
  s.mount();
  const Rect first = s.tester.rectOf(s.tester.one(s.tester.byKey(Key("tab:t1"))));
  s.tester.drag(first.center(), {first.width() * 2, 0});
  s.changed();
  EXPECT_EQ(s.tabIds(), (std::vector<std::string>{"t2", "t3", "t1"}));
  // A short move leaves the order as it is.
  const Rect third = s.tester.rectOf(s.tester.one(s.tester.byKey(Key("tab:t3"))));
  s.tester.drag(third.center(), {third.width() * 0.3, 0});
  s.changed();
  EXPECT_EQ(s.tabIds(), (std::vector<std::string>{"t2", "t3", "t1"}));
}

// While a tab is dragged within its own slot it follows the pointer, and
// the screen is not built again for each move.
TEST(SwarmScreen, ATabDraggedWithinItsSlotFollowsThePointerWithoutRebuildingTheScreen) {
  ScreenScene s;
  s.mount();
  auto labelRect = [&] { return s.tester.rectOf(s.tester.one(s.tester.byText("One"))); };
  auto barView = [&] { return &s.tester.one(s.tester.byKey(Key("swarm-new-tab-button"))).view(); };
  const Rect first = s.tester.rectOf(s.tester.one(s.tester.byKey(Key("tab:t1"))));
  const double startX = labelRect().left;
  const Offset from = first.center();
  s.tester.sendPointer({.kind = PointerEventKind::down, .pointer = 90, .buttons = kPrimaryButton, .position = from});
  // Past the slop, so the drag has begun.
  s.tester.sendPointer({.kind = PointerEventKind::move, .pointer = 90, .buttons = kPrimaryButton, .position = from + Offset(20, 0)});
  s.tester.pump();
  const View* before = barView();
  const double dragged = labelRect().left - startX;
  for (int i = 1; i <= 4; ++i) {
    s.tester.sendPointer(
        {.kind = PointerEventKind::move, .pointer = 90, .buttons = kPrimaryButton, .position = from + Offset(20 + i, 0)});
    s.tester.pump();
    EXPECT_DOUBLE_EQ(labelRect().left - startX, dragged + i);
  }
  EXPECT_EQ(barView(), before);
  s.tester.sendPointer({.kind = PointerEventKind::up, .pointer = 90, .buttons = kPrimaryButton, .position = from + Offset(24, 0)});
  s.tester.pump();
  s.changed();
  EXPECT_EQ(s.tabIds(), (std::vector<std::string>{"t1", "t2", "t3"}));
  EXPECT_DOUBLE_EQ(labelRect().left, startX);
}

// Twelve tabs overflow a narrow bar: the earlier arrow starts disabled,
// the later one and the wheel scroll the strip.
TEST(SwarmScreen, OverflowingTabsScrollByArrowAndWheel) {
  WorkspaceScene scene({700, 500});
  std::string tabs = "[";
  for (int i = 1; i <= 12; ++i)
    tabs += std::string(i > 1 ? "," : "") + R"({"id":"t)" + std::to_string(i) + R"(","name":"Tab )" +
            std::to_string(i) + R"(","panes":[{"machineId":"m","agentId":"a)" + std::to_string(i) + R"("}]})";
  scene.restore(tabs + "]", "t1");
  state_test::StateFixture state{scene.tester.loop()};
  AppNotifier& app = state.make();
  ChangeNotifier changes;
  SwarmMenuBus bus;
  scene.tester.mount(make<SwarmScreen>({.app = &app, .workspace = &scene.workspace, .changes = &changes, .menuBus = &bus}));
  scene.tester.pump();
  auto left = [&] { return scene.tester.rectOf(scene.tester.one(scene.tester.byKey(Key("tab:t1")))).left; };
  const double start = left();
  EXPECT_TRUE(scene.tester.bySemanticsLabel("Earlier tabs").size() == 1u);
  scene.tester.tap(scene.tester.one(scene.tester.byKey(Key("tab-scroll-left"))));
  scene.tester.pump();
  EXPECT_DOUBLE_EQ(left(), start);
  scene.tester.tap(scene.tester.one(scene.tester.byKey(Key("tab-scroll-right"))));
  scene.tester.pump();
  const double paged = left();
  EXPECT_LT(paged, start);
  scene.tester.wheel(scene.tester.rectOf(scene.tester.one(scene.tester.byKey(Key("tab:t5")))).center(), {0, 40});
  scene.tester.pump();
  EXPECT_DOUBLE_EQ(left(), paged - 40);
  scene.tester.mount(make<SizedBox>({}));
  scene.tester.pump();
}

}  // namespace
}  // namespace corvane
