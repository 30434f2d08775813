#include "app/terminal/pane/terminal_pane_header.h"

#include <gtest/gtest.h>

#include "app/shared/app_theme.h"
#include "app/terminal/pane/super_pane.h"
#include "app/terminal/pane/terminal_control_banner.h"
#include "app/terminal/pane/terminal_pane_test_support.h"
#include "app/terminal/pane/terminal_panel.h"
#include "app/terminal/pane/terminal_view.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/overlay.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(TerminalHeaderBudget, WidthRules) {
  struct Row {
    const char* name;
    TerminalHeaderBudgetInput in;
    bool narrow, statusOnly;
    double badge, titleRoom, actions;
  };
  const Row rows[] = {
      // Compact, 270 wide, with a notice: the status button alone leads.
      {"compact-270-notice",
       {.width = 270, .compact = true, .notice = true, .close = true, .agentKnown = true, .titleTextWidth = 40},
       true, true, 0, std::min(0.45 * 270, 40.0 + 8 + 120 + 8), std::min(140 + 28.0, 270 - (34 + 56 + 0 + 0 + 8.0)) - 28},
      // Compact but wider: a notice no longer makes it status-only; the reserve caps the actions.
      {"compact-600",
       {.width = 600, .compact = true, .notice = true, .close = true, .modelPicker = true, .agentKnown = true,
        .engineMark = true, .titleTextWidth = 100},
       true, false, 0, std::min(270.0, 27 + 100 + 8 + 120 + 8.0), 232 + 140},
      // A wide full header takes the badge at 180 and leaves the title its room.
      {"full-1200",
       {.width = 1200, .close = true, .modelPicker = true, .agentKnown = true, .badgeAllowed = true,
        .titleTextWidth = 200},
       false, false, 180, 200 + 8 + 16 + 8.0, 1200 - (200 + 8 + 16 + 8.0) - 28},
      // Narrow full header: the badge shrinks to 150; the actions take 36 % or their needs.
      {"full-800",
       {.width = 800, .close = false, .modelPicker = true, .agentKnown = true, .badgeAllowed = true,
        .titleTextWidth = 60},
       true, false, 150, 60 + 8 + 16 + 8.0, std::max(0.36 * 800, 96 + 90 + 150.0)},
      // Below 720 there is no badge.
      {"full-700", {.width = 700, .badgeAllowed = true, .titleTextWidth = 10}, true, false, 0, 42, 0.36 * 700},
      // A long title is held to 45 %; the start phase's chip counts in its room.
      {"full-1300-start",
       {.width = 1300, .titleTextWidth = 2000, .startPhase = PaneStartPhase::starting, .chipWidth = 120},
       false, false, 0, 0.45 * 1300, 1300 - 0.45 * 1300},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TerminalHeaderBudget b = terminalHeaderBudget(r.in);
    EXPECT_EQ(b.narrow, r.narrow);
    EXPECT_EQ(b.statusOnly, r.statusOnly);
    EXPECT_DOUBLE_EQ(b.badgeWidth, r.badge);
    EXPECT_DOUBLE_EQ(b.titleRoom, r.titleRoom);
    EXPECT_DOUBLE_EQ(b.actionsWidth, r.actions);
  }
}

TEST(TerminalHeaderRules, ModelPickerEnginesAndGridSentences) {
  for (const char* e : {"claude", " Codex ", "OPENCODE", "pi"}) EXPECT_TRUE(modelPickerSupports(e)) << e;
  for (const char* e : {"", "terminal", "grok", "pie"}) EXPECT_FALSE(modelPickerSupports(e)) << e;
  EXPECT_EQ(gridNoteSentence({GridNoteNotServed{"qwen3"}}), "qwen3 isn\u2019t being served right now");
  EXPECT_EQ(gridNoteSentence({GridNoteOffline{"qwen3", "Studio"}}),
            "Studio seems offline \u2014 qwen3 won\u2019t answer until it\u2019s back");
  EXPECT_EQ(paneStartingChipWidth(PaneStartPhase::starting, 1, true), 26);
  EXPECT_EQ(PaneStartingChip::tooltip({.phase = PaneStartPhase::stillStarting, .narrow = true}),
            "Still starting \u2014 this can take up to a minute\nResting to save resources. It starts by itself when "
            "you send a message.");
}

// A pane with its header over a session of the fake daemon side.
class TerminalHeaderTest : public ::testing::Test {
 protected:
  ui::ViewTester t{{1200, 420}};
  testing::PaneSessionHost host{t.loop(), {.name = "fix-login", .engine = "claude"}};
  int renames = 0, takes = 0, picks = 0;

  void TearDown() override {
    t.mount(ui::coloredBox(ui::kBlack));
    t.pump();
  }

  TerminalHeaderFacts facts() {
    TerminalHeaderFacts f;
    f.machine = TerminalHeaderMachine{.name = "Studio"};
    f.agent = TerminalHeaderAgent{.displayName = "fix-login",
                                  .engine = "claude",
                                  .starter = "lead",
                                  .project = TerminalHeaderProject{.label = "~/src/app",
                                                                   .folder = "/home/me/src/app",
                                                                   .branch = "main",
                                                                   .branchDetail = "main \u00B7 2 ahead"}};
    f.machineNameOf = [](const std::string& id) -> std::optional<std::string> {
      return id == "00112233445566778899aabb" ? std::optional<std::string>("Laptop") : std::nullopt;
    };
    f.onRename = [this] { ++renames; };
    f.onPickModel = [this] { ++picks; };
    return f;
  }
  TerminalPanelArgs args() {
    return {.session = host.session.get(),
            .focused = true,
            .onTakeControl =
                [this] {
                  ++takes;
                  return readyVoid();
                },
            .showHeader = true,
            .header = facts()};
  }
  void mount(TerminalPanelArgs a, ui::ViewPtr (*wrap)(ui::ViewPtr) = nullptr) {
    ui::ViewPtr pane = ui::make<TerminalPanel>(std::move(a));
    t.mount(ui::make<ui::Overlay>({.child = wrap ? wrap(pane) : pane}));
    t.pump();
    t.pump();
  }
  std::vector<std::string> tooltips() {
    std::vector<std::string> out;
    for (ui::Element* e : t.byType<ui::Tooltip>()) out.push_back(static_cast<const ui::Tooltip&>(e->view()).args().message);
    return out;
  }
  bool hasTooltip(const std::string& m) {
    auto all = tooltips();
    return std::find(all.begin(), all.end(), m) != all.end();
  }
  void takeOver(std::optional<boost::json::object> by) {
    boost::json::object p{{"streamId", testing::PaneSessionHost::kStream}, {"code", "TERMINAL_TAKEN_OVER"}};
    if (by) p["takenBy"] = *by;
    host.session->handleFrame("terminal_closed", p).ignore();
    t.pump();
    t.pump();
  }
  RenderTerminal& terminalBox() { return testing::terminalBoxIn(t); }
};

TEST_F(TerminalHeaderTest, StatusNoticesFollowTheSession) {
  using Host = testing::PaneSessionHost;
  auto closed = [](Host& h, boost::json::object p) {
    h.start("$ ");
    p["streamId"] = Host::kStream;
    h.session->handleFrame("terminal_closed", p).ignore();
  };
  struct Row {
    const char* name;
    std::function<void(Host&)> drive;
    std::optional<std::string> title, detail;
  };
  const Row rows[] = {
      {"opening", [](Host& h) { h.session->open().ignore(); }, "Connecting",
       "Connecting to this terminal. Retained output is read only."},
      {"controlling", [](Host& h) { h.start("$ "); }, std::nullopt, std::nullopt},
      {"taken over by another machine",
       [&](Host& h) {
         closed(h, {{"code", "TERMINAL_TAKEN_OVER"},
                    {"takenBy", {{"kind", "desktop"}, {"name", "laptop-7"}, {"machineId", "00112233445566778899aabb"}}}});
       },
       "Take control", "Read only: Laptop controls this terminal. Take control moves input ownership to this app."},
      {"taken over by nobody named",
       [&](Host& h) { closed(h, {{"code", "TERMINAL_TAKEN_OVER"}}); },
       "Take control",
       "Read only: another app controls this terminal. Take control moves input ownership to this app."},
      {"closed with a reason", [&](Host& h) { closed(h, {{"reason", "The agent stopped."}}); }, "Reconnect",
       "The agent stopped."},
      {"closed without one", [&](Host& h) { closed(h, {}); }, "Reconnect",
       "This stream is closed. Retained output is read only."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Host h{t.loop()};
    r.drive(h);
    t.loop().runUntilIdle();
    const std::optional<PaneNotice> n = terminalStatusNotice(*h.session, facts().machineNameOf);
    ASSERT_EQ(n.has_value(), r.title.has_value()) << toString(h.session->status());
    if (n) {
      EXPECT_EQ(n->title, *r.title);
      EXPECT_EQ(n->detail, *r.detail);
    }
  }
}

TEST_F(TerminalHeaderTest, CompactNarrowHeaderShowsOnlyTheStatusButtonAtTheLeft) {
  t.setSurfaceSize({270, 300});
  TerminalPanelArgs a = args();
  a.hideComposerGrip = true;
  a.onClose = [] {};
  host.session->open().ignore();
  mount(a);  // opening: the "Connecting" notice
  EXPECT_FALSE(t.byKey(ui::Key("terminal-status-button")).empty());
  EXPECT_TRUE(t.byKey(ui::Key("terminal-status-chip")).empty());
  EXPECT_TRUE(t.byKey(ui::Key("terminal-engine-mark")).empty());
  const ui::Rect button = t.rectOf(t.one(t.byKey(ui::Key("terminal-status-button"))));
  const ui::Rect title = t.rectOf(t.one(t.byKey(ui::Key("terminal-pane-title"))));
  EXPECT_LT(button.left, title.left);
  EXPECT_EQ(t.rectOf(t.one(t.byKey(ui::Key("terminal-pane-header")))).height(), TerminalPaneHeader::kCompactHeight);
  EXPECT_TRUE(hasTooltip("Connecting: Connecting to this terminal. Retained output is read only."));
}

TEST_F(TerminalHeaderTest, TakenOverInAWideHostShowsTheChipAndTakesControl) {
  host.start("$ ");
  mount(args());
  takeOver(boost::json::object{{"kind", "desktop"}, {"name", "laptop-7"}, {"machineId", "00112233445566778899aabb"}});
  ASSERT_FALSE(t.byKey(ui::Key("terminal-status-chip")).empty());
  EXPECT_FALSE(t.byText("Take control").empty());
  EXPECT_TRUE(hasTooltip("Read only: Laptop controls this terminal. Take control moves input ownership to this app."));
  EXPECT_FALSE(t.byKey(ui::Key("prompt-context")).empty());  // the project's details
  EXPECT_TRUE(hasTooltip("Started by lead\n/home/me/src/app\nmain \u00B7 2 ahead\nStudio"));
  t.tap(t.one(t.byKey(ui::Key("terminal-status-chip"))));
  t.pump();
  EXPECT_EQ(takes, 1);
}

TEST_F(TerminalHeaderTest, WatchOnlyPaneKeepsTheStatusWithoutAction) {
  host.start("$ ");
  TerminalPanelArgs a = args();
  a.inputDisabled = true;
  mount(a);
  host.session->handleFrame("terminal_closed", {{"streamId", testing::PaneSessionHost::kStream}}).ignore();
  t.pump();
  t.pump();
  ASSERT_FALSE(t.byKey(ui::Key("terminal-status-chip")).empty());
  t.tap(t.one(t.byKey(ui::Key("terminal-status-chip"))));
  t.pump();
  EXPECT_EQ(takes, 0);
}

TEST_F(TerminalHeaderTest, HostNoticeWinsOverTheSessionStatus) {
  host.start("$ ");
  int acted = 0;
  TerminalPanelArgs a = args();
  a.notice = PaneNotice{.title = "Offline",
                        .detail = "Studio is offline.",
                        .icon = PaneNoticeIcon::problem,
                        .actionLabel = "Retry",
                        .onAction = [&] { ++acted; }};
  mount(a);
  EXPECT_FALSE(t.byText("Offline").empty());
  EXPECT_TRUE(t.byKey(ui::Key("terminal-status-dot")).empty());
  EXPECT_TRUE(t.byKey(ui::Key("pane-notice-banner")).empty());  // banner off: the header alone says it
  t.tap(t.one(t.byKey(ui::Key("terminal-status-chip"))));
  t.pump();
  EXPECT_EQ(acted, 1);
  EXPECT_EQ(takes, 0);
}

TEST_F(TerminalHeaderTest, NoticeBannersAreRedOnlyForARestart) {
  host.start("$ ");
  for (PaneNoticeIcon icon : {PaneNoticeIcon::restart, PaneNoticeIcon::terminal}) {
    TerminalPanelArgs a = args();
    a.notice = PaneNotice{.title = "Start failed", .detail = "It exited.", .icon = icon, .banner = true,
                          .actionLabel = "Restart", .onAction = [] {}, .secondaryLabel = "Logs"};
    mount(a);
    ASSERT_EQ(t.byKey(ui::Key("pane-notice-banner")).size(), 1u);
    EXPECT_FALSE(t.byKey(ui::Key("pane-notice-action")).empty());
    EXPECT_TRUE(t.byKey(ui::Key("pane-notice-secondary")).empty());  // a label without an action
    const auto& banner = static_cast<const TerminalControlBanner&>(t.one(t.byKey(ui::Key("pane-notice-banner"))).view());
    (void)banner;
    EXPECT_EQ(TerminalControlBanner::colorOf({.notice = a.notice}),
              icon == PaneNoticeIcon::restart ? byBrightness(0xFFF2544B, 0xFFB3261E) : AppPalette::warn());
  }
}

TEST_F(TerminalHeaderTest, LiveStreamShowsTheDotOnlyInTheFullHeader) {
  host.start("$ ");
  mount(args());
  EXPECT_FALSE(t.byKey(ui::Key("terminal-status-dot")).empty());
  EXPECT_TRUE(hasTooltip("Terminal connected"));
  EXPECT_EQ(t.rectOf(t.one(t.byKey(ui::Key("terminal-pane-header")))).height(), TerminalPaneHeader::kFullHeight);
  TerminalPanelArgs compact = args();
  compact.hideComposerGrip = true;
  mount(compact);
  EXPECT_TRUE(t.byKey(ui::Key("terminal-status-dot")).empty());
}

ui::ViewPtr inSwarm(ui::ViewPtr child) {
  auto titles = std::make_shared<std::map<SuperPane::AgentKey, std::string>>();
  (*titles)[{"m1", "a1"}] = "Reviewer";
  return ui::make<SuperPane>({.titles = titles, .child = std::move(child)});
}

TEST_F(TerminalHeaderTest, TitleOverrideIsNotRenamed) {
  host.start("$ ");
  mount(args(), inSwarm);
  ASSERT_FALSE(t.byText("Reviewer").empty());
  EXPECT_TRUE(t.byText("fix-login").empty());
  t.doubleTapAt(t.rectOf(t.one(t.byKey(ui::Key("terminal-pane-title")))).center());
  t.pump(500ms);
  EXPECT_EQ(renames, 0);
  for (const std::string& tip : tooltips()) EXPECT_EQ(tip.find("Double-click to rename"), std::string::npos) << tip;

  mount(args());
  ASSERT_FALSE(t.byText("fix-login").empty());
  EXPECT_TRUE(hasTooltip("fix-login\nStarted by lead\nStudio\n/home/me/src/app\nmain \u00B7 2 ahead\nDouble-click to rename"));
  t.doubleTapAt(t.rectOf(t.one(t.byKey(ui::Key("terminal-pane-title")))).center());
  t.pump(500ms);
  EXPECT_EQ(renames, 1);
}

TEST_F(TerminalHeaderTest, SharedMachineHasNoModelPicker) {
  host.start("$ ");
  for (bool shared : {false, true}) {
    TerminalPanelArgs a = args();
    a.header.modelPicker = ui::make<ui::SizedBox>({.width = 60.0, .height = 20.0, .key = ui::Key("picker")});
    a.header.machine->hasShare = shared;
    a.header.machine->sharedFlag = shared;
    mount(a);
    EXPECT_EQ(t.byKey(ui::Key("picker")).empty(), shared);
  }
}

TEST_F(TerminalHeaderTest, GridNoteStripOffersAPickOnlyWhenItCan) {
  host.start("$ ");
  struct Row {
    const char* name;
    GridNote note;
    bool inputDisabled;
    std::string text;
    bool pick;
  };
  const Row rows[] = {
      {"not served", {GridNoteNotServed{"qwen3"}}, false, "qwen3 isn\u2019t being served right now \u2014", true},
      {"not served, typing forbidden", {GridNoteNotServed{"qwen3"}}, true, "qwen3 isn\u2019t being served right now",
       false},
      {"offline", {GridNoteOffline{"qwen3", "Studio"}}, false,
       "Studio seems offline \u2014 qwen3 won\u2019t answer until it\u2019s back", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TerminalPanelArgs a = args();
    a.inputDisabled = r.inputDisabled;
    a.header.agent->gridNote = r.note;
    mount(a);
    EXPECT_FALSE(t.byText(r.text).empty());
    EXPECT_EQ(t.byKey(ui::Key("pane-model-note-pick")).empty(), !r.pick);
    if (r.pick) {
      t.tap(t.one(t.byKey(ui::Key("pane-model-note-pick"))));
      t.pump();
      EXPECT_EQ(picks, 1);
    }
  }
}

TEST_F(TerminalHeaderTest, GridNoteThatGoesGivesItsHeightBackWithoutScrolling) {
  std::string rows;
  for (int i = 0; i < 200; ++i) rows += "row " + std::to_string(i) + "\r\n";
  host.start(rows);
  TerminalPanelArgs a = args();
  a.header.agent->gridNote = GridNote{GridNoteNotServed{"qwen3"}};
  mount(a);
  ASSERT_FALSE(t.byKey(ui::Key("pane-model-note")).empty());
  const double before = terminalBox().size().height;
  t.wheel(t.rectOf(t.one(t.byType<TerminalView>())).center(), {0, -200});
  t.pump();
  const double offset = terminalBox().scrollOffset();
  ASSERT_LT(offset, terminalBox().maxScrollOffset() - 1);
  a.header.agent->gridNote.reset();
  mount(a);
  EXPECT_TRUE(t.byKey(ui::Key("pane-model-note")).empty());
  EXPECT_DOUBLE_EQ(terminalBox().size().height, before + PaneModelNote::kHeight);
  EXPECT_DOUBLE_EQ(terminalBox().scrollOffset(), offset);
}

TEST_F(TerminalHeaderTest, FindStripCoversTheHeaderAndKeepsIt) {
  host.start("$ ");
  mount(args());
  host.session->find(TerminalFindAction::open);
  t.pump();
  t.pump();
  EXPECT_FALSE(t.byKey(ui::Key("terminal-find-bar")).empty());
  EXPECT_FALSE(t.byKey(ui::Key("terminal-find-strip-name")).empty());  // wider than 520
  EXPECT_FALSE(t.byKey(ui::Key("terminal-pane-header")).empty());      // kept offstage
}

TEST_F(TerminalHeaderTest, WithAHandleTheHeaderDragsThePaneAndStillRenames) {
  host.start("$ ");
  TerminalPanelArgs a = args();
  a.dragHandle = PaneDragHandle{{7}, {640, 400}};
  mount(std::move(a));
  const ui::Offset from = t.rectOf(t.one(t.byKey(ui::Key("terminal-pane-title")))).center();
  t.sendPointer({.kind = ui::PointerEventKind::down, .pointer = 9, .buttons = ui::kPrimaryButton, .position = from});
  for (int i = 1; i <= 3; ++i) {
    t.pump(16ms);
    t.sendPointer({.kind = ui::PointerEventKind::move, .pointer = 9, .buttons = ui::kPrimaryButton,
                   .position = from + ui::Offset{20.0 * i, 30.0 * i}});
  }
  t.pump();
  EXPECT_EQ(paneDragging().value(), std::optional<PaneDragRef>(PaneDragRef{7}));
  EXPECT_EQ(paneDragPointer().value(), std::optional<ui::Offset>(from + ui::Offset{60, 90}));
  ASSERT_EQ(t.byKey(ui::Key("pane-ghost")).size(), 1u);
  EXPECT_EQ(t.rectOf(t.one(t.byKey(ui::Key("pane-ghost")))).size(), (ui::Size{640, 400}));
  EXPECT_EQ(t.byKey(ui::Key("pane-ghost-header")).size(), 1u);
  t.sendPointer({.kind = ui::PointerEventKind::cancel, .pointer = 9, .position = from + ui::Offset{60, 90}});
  t.pump();
  EXPECT_FALSE(paneDragging().value().has_value());
  EXPECT_FALSE(paneDragPointer().value().has_value());
  EXPECT_TRUE(t.byKey(ui::Key("pane-ghost")).empty());
  // A double click without a move still renames.
  t.doubleTapAt(from);
  t.pump(500ms);
  EXPECT_EQ(renames, 1);
}

}  // namespace
}  // namespace corvane
