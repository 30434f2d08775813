#include <gtest/gtest.h>

#include "app/shared/app_theme.h"
#include "app/terminal/pane/terminal_pane_test_support.h"
#include "app/terminal/pane/terminal_panel.h"
#include "app/terminal/pane/terminal_theme.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace json = boost::json;

// A focused live pane on ten short rows, with a voice device talking to its session.
class TerminalPanelPassageTest : public ::testing::Test {
 public:
  ui::ViewTester t{{660, 420}};
  testing::PaneSessionHost host{t.loop()};
  int64_t revision = 0;

  void SetUp() override {
    std::string screen;
    for (int i = 0; i < 10; ++i) screen += "line " + std::to_string(i) + "\r\n";
    host.start(screen, 80, 24);
    mount(true);
    t.pump(100ms);
  }
  void TearDown() override {
    t.mount(ui::coloredBox(ui::kBlack));
    t.pump();
  }
  void mount(bool focused) {
    t.mount(ui::make<TerminalPanel>(TerminalPanelArgs{.session = host.session.get(), .focused = focused}));
    t.pump();
    t.pump();
  }
  json::object select(json::object request) {
    request.emplace("selectionId", "d1");
    request.emplace("revision", ++revision);
    json::object reply = host.session->selectPassage(request);
    t.pump();
    t.pump();
    return reply;
  }
  json::object begin() {
    revision = 0;
    return select({{"op", "begin"}});
  }
  std::string errorOf(const json::object& reply) {
    const json::value* e = reply.if_contains("error");
    return e && e->is_string() ? std::string(e->as_string()) : "";
  }
  std::string hint() {
    auto found = t.byKey(ui::Key("terminal-passage-hint-text"));
    if (found.empty()) return "(none)";
    return dynamic_cast<const ui::Text&>(found.front()->view()).args().data;
  }
  // The rows painted in the selection colour, as [top, bottom) in pixels.
  std::vector<ui::Rect> passageBands() {
    const TerminalTheme& theme = terminalScreenThemeFor(AppTheme::surfacePalette(), terminalThemeStore().value());
    std::vector<ui::Rect> out;
    for (const ui::PaintOp& op : t.drawOps())
      if (op.kind == ui::PaintOp::Kind::rect && op.paint.color == theme.selection) out.push_back(op.globalBounds());
    return out;
  }
};

TEST_F(TerminalPanelPassageTest, BeginHighlightsARowAndShowsTheHint) {
  json::object reply = begin();
  ASSERT_TRUE(reply.at("ok").as_bool()) << errorOf(reply);
  EXPECT_EQ(reply.at("rows").as_int64(), 1);
  EXPECT_EQ(hint(), "Device: choose a line");
  auto bands = passageBands();
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_NEAR(bands[0].height(), testing::terminalBoxIn(t).cellSize().height, 1);
  // Extending paints every row of the passage.
  ASSERT_TRUE(select({{"op", "extend"}, {"extend", true}}).at("ok").as_bool());
  json::object step = select({{"op", "step"}, {"delta", 2}});
  ASSERT_TRUE(step.at("ok").as_bool()) << errorOf(step);
  EXPECT_EQ(step.at("rows").as_int64(), 3);
  EXPECT_EQ(passageBands().size(), 3u);
  EXPECT_EQ(hint(), "Device: extend selection");
}

TEST_F(TerminalPanelPassageTest, ScrollingOutputKeepsThePassageAndRewritingEndsIt) {
  ASSERT_TRUE(begin().at("ok").as_bool());
  const std::string excerpt(select({{"op", "lines"}}).at("excerpt").as_string());
  host.output("more\r\n");
  t.pump();
  t.pump();
  EXPECT_EQ(passageBands().size(), 1u);
  EXPECT_EQ(select({{"op", "lines"}}).at("excerpt").as_string(), excerpt);
  // Clear the screen: the passage's row now reads differently.
  host.output("\x1b[H\x1b[2J\x1b[3Jother text\r\n");
  t.pump();
  t.pump();
  t.pump();
  EXPECT_EQ(hint(), "That text changed. Choose it again.");
  EXPECT_TRUE(passageBands().empty());
}

TEST_F(TerminalPanelPassageTest, WaysTheSelectionCloses) {
  struct Case {
    const char* name;
    std::function<void(TerminalPanelPassageTest&)> close;
    const char* next = "That selection expired. Choose the text again.";
  };
  const Case cases[] = {
      {"Escape", [](TerminalPanelPassageTest& f) { f.t.keyDown(ui::LogicalKey::escape(), {}); }},
      {"the Cancel action", [](TerminalPanelPassageTest& f) { f.t.tap(f.t.one(f.t.byKey(ui::Key("terminal-passage-hint-action")))); }},
      {"opening the find bar", [](TerminalPanelPassageTest& f) { f.host.session->find(TerminalFindAction::open); },
       "Close the picker and return to the terminal."},
      {"the pane losing focus", [](TerminalPanelPassageTest& f) { f.mount(false); },
       "Open the live terminal pane first."},
      {"a cancel request", [](TerminalPanelPassageTest& f) { f.select({{"op", "cancel"}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    mount(true);
    ASSERT_TRUE(begin().at("ok").as_bool());
    ASSERT_EQ(hint(), "Device: choose a line");
    c.close(*this);
    t.pump();
    t.pump();
    EXPECT_EQ(hint(), "(none)");
    EXPECT_TRUE(passageBands().empty());
    EXPECT_EQ(errorOf(select({{"op", "step"}, {"delta", 1}})), c.next);
  }
}

TEST_F(TerminalPanelPassageTest, EscapeWithoutASelectionReachesTheProgram) {
  t.keyDown(ui::LogicalKey::escape(), {});
  t.pump(100ms);
  EXPECT_NE(host.inputSent().find('\x1b'), std::string::npos);
  host.binaries.clear();
  ASSERT_TRUE(begin().at("ok").as_bool());
  t.keyDown(ui::LogicalKey::escape(), {});
  t.keyUp(ui::LogicalKey::escape(), {});
  t.pump(100ms);
  EXPECT_EQ(host.inputSent().find('\x1b'), std::string::npos);
}

TEST_F(TerminalPanelPassageTest, SearchFindsAPassageThroughTheSession) {
  ASSERT_TRUE(begin().at("ok").as_bool());
  json::object request{{"op", "search"}, {"query", "LINE 7"}, {"selectionId", "d1"}, {"revision", ++revision}};
  Future<json::object> f = host.session->searchPassage(request);
  for (int i = 0; i < 40 && !f.isComplete(); ++i) t.pump(50ms);
  ASSERT_TRUE(f.isComplete());
  json::object reply = f.value();
  ASSERT_TRUE(reply.at("ok").as_bool()) << errorOf(reply);
  EXPECT_EQ(reply.at("excerpt").as_string(), "line 7");
  EXPECT_EQ(reply.at("matches").as_int64(), 1);
  t.pump();
  EXPECT_EQ(passageBands().size(), 1u);
  EXPECT_EQ(hint(), "Find \"LINE 7\" \xc2\xb7 1/1");
}

TEST(TerminalSessionPassage, WithoutAPaneTheDeviceIsToldToOpenIt) {
  FakeLoop loop;
  testing::PaneSessionHost host{loop};
  const json::object request{{"op", "begin"}, {"selectionId", "d1"}, {"revision", 1}};
  EXPECT_EQ(host.session->selectPassage(request).at("error").as_string(), TerminalSession::kNoPane);
  Future<json::object> f = host.session->searchPassage(request);
  loop.runUntilIdle();
  ASSERT_TRUE(f.isComplete());
  EXPECT_EQ(f.value().at("error").as_string(), TerminalSession::kNoPane);
  EXPECT_FALSE(f.value().at("ok").as_bool());
}

}  // namespace
}  // namespace corvane
