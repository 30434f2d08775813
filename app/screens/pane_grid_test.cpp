#include "app/screens/pane_grid.h"

#include <gtest/gtest.h>

#include "app/screens/activity_mark.h"
#include "app/screens/pane_swap_zone.h"
#include "app/screens/screens_test_support.h"
#include "app/screens/viewer_pane.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/terminal/pane/pane_drag.h"
#include "app/terminal/pane/terminal_panel.h"
#include "app/terminal/pane/terminal_pane_test_support.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/overlay.h"

namespace corvane {
namespace {

using namespace ui;
using screens_test::WorkspaceScene;

constexpr char kTwoTabs[] =
    R"([{"id":"t1","name":"One","panes":[{"machineId":"m","agentId":"a"},{"machineId":"m","agentId":"b"}]},)"
    R"({"id":"t2","name":"Two","panes":[{"machineId":"m","agentId":"c"}]}])";

struct GridScene : WorkspaceScene {
  explicit GridScene(Size size = {1200, 800}) : WorkspaceScene(size) {}
  void mount() {
    tester.mount(make<PaneGrid>({.workspace = &workspace, .onHint = [this](const std::string& t) { hints.push_back(t); }}));
    tester.pump();
  }
  void rebuild() {
    mount();
  }
  Rect paneRect(int id) { return tester.rectOf(tester.one(tester.byKey(Key("pane:" + std::to_string(id))))); }
  std::vector<std::string> hints;
};

TEST(PaneGrid, EveryTabStaysMountedAndOnlyTheActiveOneIsHit) {
  GridScene s;
  s.restore(kTwoTabs, "t1");
  s.mount();
  const SwarmPtr t2 = s.workspace.swarmById("t2");
  const int hidden = t2->panes[0]->id;
  EXPECT_EQ(s.tester.byKey(Key("pane:" + std::to_string(hidden))).size(), 1u);
  EXPECT_EQ(s.keysStartingWith("pane-layer:").size(), 2u);
  // A tap on the hidden tab's pane place focuses the active tab's pane there.
  const int first = s.workspace.activeSwarm().panes[0]->id;
  const int second = s.workspace.activeSwarm().panes[1]->id;
  s.tester.tapAt(s.paneRect(second).center());
  EXPECT_EQ(s.workspace.activeSwarm().focusedPaneId, second);
  s.tester.tapAt(s.paneRect(first).center());
  EXPECT_EQ(s.workspace.activeSwarm().focusedPaneId, first);
  EXPECT_EQ(t2->focusedPaneId, hidden);
}

TEST(PaneGrid, HeadersNameTheListedAgent) {
  GridScene s;
  s.rig.host.addAgent("m", "a", "builder");
  s.restore(kTwoTabs, "t1");
  s.mount();
  EXPECT_EQ(s.tester.byText("builder").size(), 1u);
  EXPECT_TRUE(s.tester.byText("a").empty());
  EXPECT_EQ(s.tester.byText("b").size(), 1u);  // not listed yet: its id
}

TEST(PaneGrid, AViewerPaneLoadsItsAgentsPage) {
  GridScene s;
  s.restore(kTwoTabs, "t1");
  s.rig.host.agents[{"m", "a"}].viewerUrl = "http://127.0.0.1:8123/";
  s.workspace.syncViewerPane("m", "a");
  s.mount();
  const std::vector<Element*> viewers = s.tester.byType<ViewerPane>();
  ASSERT_EQ(viewers.size(), 1u);
  EXPECT_EQ(static_cast<const ViewerPane&>(viewers[0]->view()).args().agentId, std::optional<std::string>("a"));
  EXPECT_EQ(s.tester.byKey(Key("web-pane-loading")).size(), 1u);
}

TEST(PaneGrid, PublishesWhatItLaidOut) {
  GridScene s;
  s.restore(kTwoTabs, "t1");
  s.mount();
  const Swarm& tab = s.workspace.activeSwarm();
  EXPECT_EQ(tab.arrangedKey, "2:splitLong:0:splitLong");
  ASSERT_TRUE(tab.arranged);
  EXPECT_EQ(tab.arranged->rects(), tilesFor(PanePreset::splitLong, 2));
  EXPECT_TRUE(tab.minTileFraction.has_value());
  // Nothing was stored: only resizing stores sizes.
  EXPECT_TRUE(tab.arrangements.empty());
}

TEST(PaneGrid, ZoomShowsOnePaneWithTheOthersMounted) {
  GridScene s;
  s.restore(kTwoTabs, "t1");
  s.mount();
  const int second = s.workspace.activeSwarm().panes[1]->id;
  const int first = s.workspace.activeSwarm().panes[0]->id;
  s.workspace.focusPane(second);
  s.workspace.toggleZoomPane();
  s.rebuild();
  const Rect grid = s.tester.rectOf(s.tester.one(s.tester.byKey(Key("pane-grid"))));
  EXPECT_EQ(s.paneRect(second), grid);
  EXPECT_EQ(s.tester.byKey(Key("pane:" + std::to_string(first))).size(), 1u);
  // The zoomed pane takes the taps where the other one was.
  s.tester.tapAt({grid.left + 20, grid.top + 40});
  EXPECT_EQ(s.workspace.activeSwarm().focusedPaneId, second);
}

TEST(PaneGrid, ResizeLayerAppearsAndDisappears) {
  struct Case {
    const char* name;
    std::function<void(WorkspaceState&)> change;
    bool handles;
  } cases[] = {
      {"two panes", [](WorkspaceState&) {}, true},
      {"zoomed", [](WorkspaceState& w) { w.toggleZoomPane(); }, false},
      {"pinned to a fixed width",
       [](WorkspaceState& w) { w.setPaneFixedWidth(w.activeSwarm().panes[1]->id, 300); }, false},
      {"one pane", [](WorkspaceState& w) { w.selectSwarm("t2"); }, false},
  };
  for (const Case& c : cases) {
    GridScene s;
    s.restore(kTwoTabs, "t1");
    c.change(s.workspace);
    s.mount();
    EXPECT_EQ(!s.keysStartingWith("resize:").empty(), c.handles) << c.name;
  }
}

TEST(PaneGrid, KeyboardResizingFocusesTheHandleBesideTheFocusedPaneAndShowsItsHelp) {
  GridScene s;
  s.restore(kTwoTabs, "t1");
  s.mount();
  const int first = s.workspace.activeSwarm().panes[0]->id;
  s.workspace.focusPane(first);
  s.workspace.beginPaneResize();
  s.rebuild();
  s.tester.loop().runUntilIdle();
  s.tester.pump();
  ASSERT_NE(s.tester.focused(), nullptr);
  EXPECT_EQ(s.tester.focused()->debugLabel(), "Resize focused corvane");
  EXPECT_EQ(s.tester.byKey(Key("pane-resize-hint")).size(), 1u);
  EXPECT_FALSE(s.tester.byText("Larger steps", true).empty());
  // Right arrow moves the divider; Escape returns to the pane and hides the help.
  s.tester.pressKey(LogicalKey::arrowRight());
  s.rebuild();
  ASSERT_TRUE(s.workspace.activeSwarm().arranged);
  EXPECT_NEAR(s.workspace.activeSwarm().arranged->dividers()[0].at, 0.52, 1e-6);
  s.tester.pressKey(LogicalKey::escape());
  s.rebuild();
  EXPECT_TRUE(s.tester.byKey(Key("pane-resize-hint")).empty());
  EXPECT_EQ(s.workspace.activeSwarm().focusedPaneId, first);
}

TEST(PaneGrid, DraggingAHandleResizesThePanes) {
  GridScene s;
  s.restore(kTwoTabs, "t1");
  s.mount();
  const int first = s.workspace.activeSwarm().panes[0]->id;
  const double before = s.paneRect(first).width();
  Element& handle = s.tester.one(s.keysStartingWith("resize:t1:2:splitLong:0:splitLong:"));
  s.tester.drag(s.tester.rectOf(handle).center(), {120, 0});
  s.tester.pump();
  EXPECT_NEAR(s.paneRect(first).width(), before + 120, 1);
  const Swarm& tab = s.workspace.activeSwarm();
  ASSERT_TRUE(tab.arrangement("2:splitLong:0:splitLong"));
  EXPECT_GT(tab.arrangement("2:splitLong:0:splitLong")->rects()[0].right, 0.5);
}

TEST(PaneGrid, EachTabKeepsItsScrollOffset) {
  GridScene s(Size{700, 500});
  s.restore(
      R"([{"id":"t1","panes":[{"machineId":"m","agentId":"a"},{"machineId":"m","agentId":"b"},{"machineId":"m","agentId":"c"},)"
      R"({"machineId":"m","agentId":"d"},{"machineId":"m","agentId":"e"},{"machineId":"m","agentId":"f"}]},)"
      R"({"id":"t2","panes":[{"machineId":"m","agentId":"g"}]}])",
      "t1");
  s.mount();
  const int first = s.workspace.activeSwarm().panes[0]->id;
  const double top = s.paneRect(first).top;
  s.tester.wheel(s.paneRect(first).center(), {0, 200});
  s.tester.pump();
  const double scrolled = s.paneRect(first).top;
  EXPECT_LT(scrolled, top);
  s.workspace.selectSwarm("t2");
  s.rebuild();
  s.workspace.selectSwarm("t1");
  s.rebuild();
  EXPECT_EQ(s.paneRect(first).top, scrolled);
  // Focusing the last pane with a reveal scrolls it fully into view.
  const int last = s.workspace.activeSwarm().panes.back()->id;
  s.workspace.focusPane(last, true);
  s.rebuild();
  const Rect grid = s.tester.rectOf(s.tester.one(s.tester.byKey(Key("pane-grid"))));
  EXPECT_LE(s.paneRect(last).bottom, grid.bottom + 1e-6);
  EXPECT_GE(s.paneRect(last).top, grid.top - 1e-6);
}

TEST(PaneGrid, DroppedFilesAreTypedQuotedIntoTheTerminal) {
  GridScene s;
  s.restore(kTwoTabs, "t1");
  corvane::testing::PaneSessionHost host(s.tester.loop());
  host.start("$ ");
  s.tester.loop().runUntilIdle();
  TerminalPanePtr pane = s.workspace.activeSwarm().panes[1];
  pane->session = std::shared_ptr<TerminalSession>(host.session.get(), [](TerminalSession*) {});
  s.mount();
  Element& target = s.tester.one(s.tester.byKey(Key("pane:" + std::to_string(pane->id))));
  ASSERT_TRUE(s.tester.dropFiles(target, {"/tmp/it's here.txt"}));
  s.tester.pump();
  EXPECT_EQ(s.workspace.activeSwarm().focusedPaneId, pane->id);
  bool typed = false;
  for (const auto& [type, payload] : host.controls) typed = typed || boost::json::serialize(payload).find("here.txt") != std::string::npos;
  for (const auto& frame : host.binaries) {
    const std::string bytes(frame.payload.begin(), frame.payload.end());
    typed = typed || bytes.find("'/tmp/it'\\''s here.txt' ") != std::string::npos;
  }
  EXPECT_TRUE(typed);

  ASSERT_TRUE(s.tester.dropFiles(target, {"/tmp/evil\nrm -rf ~"}));
  s.tester.pump();
  EXPECT_EQ(s.hints, std::vector<std::string>{PaneGrid::kDropRefused});
  // The panel leaves its session when it goes, so it goes before the session.
  s.tester.mount(make<SizedBox>({}));
  s.tester.pump();
  pane->session.reset();  // the host owns it and ends first
}

TEST(PaneGrid, CrowdedTabsSlowTheOutputOfUnfocusedPanesAndEachPaneIsATerminalRegion) {
  constexpr char kThree[] =
      R"([{"id":"t1","name":"One","panes":[{"machineId":"m","agentId":"a"},{"machineId":"m","agentId":"b"},)"
      R"({"machineId":"m","agentId":"c"}]}])";
  for (int sessions : {2, 3}) {
    GridScene s;
    s.restore(kThree, "t1");
    std::vector<std::unique_ptr<corvane::testing::PaneSessionHost>> hosts;
    const std::vector<TerminalPanePtr>& panes = s.workspace.activeSwarm().panes;
    for (int i = 0; i < sessions; ++i) {
      hosts.push_back(std::make_unique<corvane::testing::PaneSessionHost>(
          s.tester.loop(), TerminalSessionOptions{.agentId = *panes[static_cast<size_t>(i)]->agentId, .machineId = "m"}));
      hosts.back()->start("$ ");
      panes[static_cast<size_t>(i)]->session =
          std::shared_ptr<TerminalSession>(hosts.back()->session.get(), [](TerminalSession*) {});
    }
    s.tester.loop().runUntilIdle();
    s.mount();
    const int focused = *s.workspace.activeSwarm().focusedPaneId;
    int slowed = 0;
    for (Element* e : s.tester.byType<TerminalPanel>()) {
      const TerminalPanelArgs& a = static_cast<const TerminalPanel&>(e->view()).args();
      const bool isFocused = a.session == panes[0]->session.get() ? focused == panes[0]->id
                             : a.session == panes[1]->session.get() ? focused == panes[1]->id
                                                                    : focused == panes[2]->id;
      if (a.outputRepaintInterval) {
        ++slowed;
        EXPECT_EQ(*a.outputRepaintInterval, std::chrono::milliseconds(80));
        EXPECT_FALSE(isFocused);
      }
    }
    EXPECT_EQ(slowed, sessions == 3 ? 2 : 0) << sessions << " sessions";
    size_t regions = 0;
    for (Element* e : s.tester.byType<KeymapRegion>()) {
      const KeymapRegion& r = static_cast<const KeymapRegion&>(e->view());
      if (r.args().context == KeymapContext::terminal && r.args().focus) ++regions;
    }
    EXPECT_EQ(regions, static_cast<size_t>(sessions));
    s.tester.mount(make<SizedBox>({}));
    s.tester.pump();
    for (const TerminalPanePtr& p : panes) p->session.reset();
  }
}

TEST(PaneGrid, ACloudAgentsPaneIsItsChat) {
  GridScene s;
  s.rig.host.addAgent("m", "b", "researcher");
  s.rig.host.agents[{"m", "b"}].cloud = AgentCloud{};
  s.rig.host.agents[{"m", "b"}].cloud->messages = 1;
  s.restore(kTwoTabs, "t1");
  int reads = 0;
  CloudChatHost host{.readTranscript = [&](std::string machineId, std::string agentId, int64_t) {
    EXPECT_EQ(machineId + "/" + agentId, "m/b");
    ++reads;
    return Future<std::optional<boost::json::object>>::ready(boost::json::object{{"messages", boost::json::array()}});
  }};
  s.tester.mount(make<PaneGrid>({.workspace = &s.workspace, .cloudChat = &host}));
  s.tester.pump();
  const int cloudPane = s.workspace.activeSwarm().panes[1]->id;
  EXPECT_EQ(s.tester.byKey(Key("cloud-pane-" + std::to_string(cloudPane))).size(), 1u);
  const int terminalPane = s.workspace.activeSwarm().panes[0]->id;
  EXPECT_TRUE(s.tester.byKey(Key("cloud-pane-" + std::to_string(terminalPane))).empty()) << "no cloud agent";
  EXPECT_EQ(reads, 1);
  s.tester.mount(make<SizedBox>({}));
  s.tester.pump();
}

TEST(PaneGrid, ACloudPaneShowsItsActivityOnce) {
  GridScene s;
  s.rig.host.addAgent("m", "b", "researcher");
  s.rig.host.agents[{"m", "b"}].cloud = AgentCloud{};
  s.restore(kTwoTabs, "t1");
  ActivityClock clock{s.tester.loop()};
  CloudChatHost host{.readTranscript = [](std::string, std::string, int64_t) {
    return Future<std::optional<boost::json::object>>::ready(boost::json::object{{"messages", boost::json::array()}});
  }};
  s.tester.mount(make<PaneGrid>({.workspace = &s.workspace,
                                 .cloudChat = &host,
                                 .activityOf = [](const std::string&, const std::string& agent) {
                                   return agent == "b" ? std::optional<CorvaneActivity>(CorvaneActivity::done)
                                                       : std::nullopt;
                                 },
                                 .activityClock = &clock}));
  s.tester.pump();
  ASSERT_EQ(s.tester.byKey(Key("cloud-pane-" + std::to_string(s.workspace.activeSwarm().panes[1]->id))).size(), 1u);
  EXPECT_EQ(s.tester.byType<ActivityMark>().size(), 1u);
  s.tester.mount(make<SizedBox>({}));
  s.tester.pump();
}

TEST(PaneGrid, DroppedPathsText) {
  struct Case {
    std::vector<DropItem> items;
    std::optional<std::string> typed;
  } cases[] = {
      {{{"/a b/c"}}, "'/a b/c' "},
      {{{"/x"}, {"/y", true}}, "'/x' '/y' "},
      {{{"it's"}}, "'it'\\''s' "},
      {{{"/tmp/a\x1b[31m"}}, std::nullopt},
      {{{"line\nnext"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(droppedPathsText(c.items), c.typed);
}

TEST(PaneGrid, HeadersMarkTheAgentsActivity) {
  GridScene s;
  s.restore(kTwoTabs, "t1");
  ActivityClock clock{s.tester.loop()};
  s.tester.mount(make<PaneGrid>({.workspace = &s.workspace,
                                 .activityOf = [](const std::string&, const std::string& agent) {
                                   return agent == "a" ? std::optional<CorvaneActivity>(CorvaneActivity::done)
                                                       : std::nullopt;
                                 },
                                 .activityClock = &clock}));
  s.tester.pump();
  EXPECT_EQ(s.tester.byType<ActivityMark>().size(), 1u);
  EXPECT_EQ(s.tester.byText("\u2713").size(), 1u);
  s.tester.mount(make<SizedBox>({}));
  s.tester.pump();
}

// Presses on pane `from`'s header, moves to `to`, and releases there unless
// told not to.
struct PaneDragScene : GridScene {
  void mount() {
    tester.mount(make<Overlay>({.child = make<PaneGrid>({.workspace = &workspace})}));
    tester.pump();
  }
  void press(int from) {
    const Rect r = paneRect(from);
    at = {r.left + 40, r.top + 12};
    tester.sendPointer({.kind = PointerEventKind::down, .pointer = 77, .buttons = kPrimaryButton, .position = at});
  }
  void moveTo(Offset to) {
    for (int i = 1; i <= 4; ++i) {
      tester.pump(std::chrono::milliseconds(16));
      const Offset p = at + (to - at) * (i / 4.0);
      tester.sendPointer({.kind = PointerEventKind::move, .pointer = 77, .buttons = kPrimaryButton, .position = p});
    }
    at = to;
    tester.pump();
  }
  void release() {
    tester.sendPointer({.kind = PointerEventKind::up, .pointer = 77, .buttons = kPrimaryButton, .position = at});
    tester.pump();
  }
  std::vector<std::string> order() {
    std::vector<std::string> out;
    for (const TerminalPanePtr& p : workspace.activeSwarm().panes) out.push_back(p->agentId.value_or(""));
    return out;
  }
  Offset at{};
};

TEST(PaneGridDrag, ADropInTheMiddleSwapsNearAnEdgeMovesBesideAndBesideAlreadyDoesNothing) {
  struct Case {
    const char* name;
    bool ontoOther;   // else onto the dragged pane itself
    double fx, fy;    // where in the target, as fractions
    std::vector<std::string> order;
    bool stored;      // a move beside stores its shape
  } cases[] = {
      {"centre", true, 0.5, 0.5, {"b", "a"}, false},
      {"right quarter", true, 0.9, 0.5, {"b", "a"}, true},
      {"bottom quarter", true, 0.5, 0.95, {"b", "a"}, true},
      {"left quarter: already beside there", true, 0.1, 0.5, {"a", "b"}, false},
      {"corner nearer the top", true, 0.9, 0.05, {"a", "b"}, true},
      {"onto itself", false, 0.5, 0.5, {"a", "b"}, false},
  };
  for (const Case& c : cases) {
    PaneDragScene s;
    s.restore(kTwoTabs, "t1");
    s.mount();
    const int a = s.workspace.activeSwarm().panes[0]->id;
    const int b = s.workspace.activeSwarm().panes[1]->id;
    const Rect target = s.paneRect(c.ontoOther ? b : a);
    s.press(a);
    s.moveTo({target.left + c.fx * target.width(), target.top + c.fy * target.height()});
    EXPECT_EQ(paneDragging().value(), std::optional<PaneDragRef>(PaneDragRef{a})) << c.name;
    s.release();
    EXPECT_EQ(s.order(), c.order) << c.name;
    EXPECT_EQ(!s.workspace.activeSwarm().arrangements.empty(), c.stored) << c.name;
    EXPECT_FALSE(paneDragging().value().has_value()) << c.name;
    EXPECT_FALSE(paneDragPointer().value().has_value()) << c.name;
  }
}

TEST(PaneGridDrag, TheTargetShowsWhereThePaneWouldGoAndTheDraggedPaneFades) {
  PaneDragScene s;
  s.restore(kTwoTabs, "t1");
  s.mount();
  const int a = s.workspace.activeSwarm().panes[0]->id;
  const int b = s.workspace.activeSwarm().panes[1]->id;
  const Rect target = s.paneRect(b);
  s.press(a);
  s.moveTo(target.center());
  EXPECT_EQ(s.tester.byKey(Key("pane-swap-preview")).size(), 1u);
  EXPECT_EQ(s.tester.byText(PaneSwapZone::kSwapLabel).size(), 1u);
  EXPECT_EQ(s.tester.byKey(Key("pane-ghost")).size(), 1u);
  int faded = 0;
  for (Element* e : s.tester.byType<Opacity>()) faded += static_cast<const Opacity&>(e->view()).args().opacity == 0.35;
  EXPECT_EQ(faded, 1);
  s.moveTo({target.center().dx, target.bottom - 10});
  EXPECT_TRUE(s.tester.byKey(Key("pane-swap-preview")).empty());
  EXPECT_EQ(s.tester.byKey(Key("pane-drop-bottom")).size(), 1u);
  s.moveTo({target.left + 10, target.center().dy});
  EXPECT_TRUE(s.keysStartingWith("pane-drop-").empty()) << "already beside on the left";
  EXPECT_TRUE(s.tester.byKey(Key("pane-swap-preview")).empty());
  // Over its own pane nothing shows.
  s.moveTo(s.paneRect(a).center());
  EXPECT_TRUE(s.tester.byKey(Key("pane-swap-preview")).empty());
  s.release();
  EXPECT_TRUE(s.tester.byKey(Key("pane-ghost")).empty());
  EXPECT_EQ(s.order(), (std::vector<std::string>{"a", "b"}));
}

TEST(PaneGridDrag, NoPaneOfACompanionsOrDevicesTabTakesADrop) {
  for (const char* kind : {"companions", "devices"}) {
    PaneDragScene s;
    s.restore(kTwoTabs, "t1");
    s.workspace.activeSwarm().kind = kind;  // these tabs are not restored with panes
    s.mount();
    ASSERT_EQ(s.workspace.activeSwarm().panes.size(), 2u) << kind;
    const Rect target = s.paneRect(s.workspace.activeSwarm().panes[1]->id);
    s.press(s.workspace.activeSwarm().panes[0]->id);
    s.moveTo(target.center());
    EXPECT_TRUE(s.tester.byKey(Key("pane-swap-preview")).empty()) << kind;
    s.release();
    EXPECT_EQ(s.order(), (std::vector<std::string>{"a", "b"})) << kind;
  }
}

TEST(PaneGridDrag, ATabWithOnePaneOffersNoHandle) {
  PaneDragScene s;
  s.restore(kTwoTabs, "t2");
  s.mount();
  const int alone = s.workspace.activeSwarm().panes[0]->id;
  for (Element* e : s.tester.byType<PaneDragSource>()) {
    const auto& handle = static_cast<const PaneDragSource&>(e->view()).args().handle;
    EXPECT_TRUE(!handle || handle->ref.paneId != alone);
  }
  s.press(alone);
  s.moveTo({600, 400});
  EXPECT_FALSE(paneDragging().value().has_value());
  s.release();
}

TEST(PaneDrop, TheSideAndTheNeighboursDecide) {
  struct Case {
    std::optional<PaneSide> side;
    bool canMove, beside;
    PaneDropAction action;
    PaneDropPreview preview;
  } cases[] = {
      {std::nullopt, false, false, PaneDropAction::swap, PaneDropPreview::swap},  // middle, or no pointer
      {PaneSide::right, true, false, PaneDropAction::moveBeside, PaneDropPreview::half},
      {PaneSide::top, false, false, PaneDropAction::swap, PaneDropPreview::swap},
      {PaneSide::left, false, true, PaneDropAction::none, PaneDropPreview::nothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paneDropAction(c.side, c.canMove, c.beside), c.action);
    EXPECT_EQ(paneDropPreview(c.side, c.canMove, c.beside), c.preview);
  }
}

}  // namespace
}  // namespace corvane
