#include "app/screens/move_pane_palette.h"

#include <gtest/gtest.h>

#include "app/screens/screens_test_support.h"
#include "app/shared/app_pressable.h"
#include "app/state/workspace_state.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"

namespace corvane {
namespace {

using namespace ui;
using screens_test::WorkspaceScene;

constexpr char kTabs[] =
    R"([{"id":"t1","name":"One","panes":[{"machineId":"m","agentId":"a"},{"machineId":"m","agentId":"b"}]},)"
    R"({"id":"t2","name":"Two","panes":[{"machineId":"m","agentId":"c"},{"machineId":"m","agentId":"d"}]},)"
    R"({"id":"t3","name":"Empty","panes":[{"machineId":"m"}]},)"
    R"({"id":"t4","name":"Solo","panes":[{"machineId":"m","agentId":"e"}]},)"
    R"({"id":"s","kind":"store","name":"Corvane Store","panes":[]},)"
    R"({"id":"o","kind":"orchestrator","name":"Lead","orchestratorId":"0123456789abcdef0123456789abcdef",)"
    R"("orchestratorMachineId":"m","panes":[]},)"
    R"({"id":"p","kind":"orchestrator","name":"Unbound","panes":[]}])";

struct MoveScene : WorkspaceScene {
  MoveScene(const std::string& tabs, const std::string& active) {
    restore(tabs, active);
    tester.mount(make<Navigator>({.home = make<Builder>({.builder = [this](BuildContext& c) -> ViewPtr {
                                    home = &c;
                                    return SizedBox::shrink();
                                  }})}));
    tester.pump();
  }
  ~MoveScene() {
    if (isOpen()) Navigator::of(*home).pop();
    tester.pump();
  }
  Future<std::any> open() {
    Future<std::any> f = showMovePanePalette(*home, workspace);
    tester.pump();
    tester.pump();
    return f;
  }
  bool isOpen() { return !tester.byKey(Key("move-pane-palette")).empty(); }
  void press(LogicalKey k) {
    tester.pressKey(k);
    tester.pump();
  }
  int paneCount(const std::string& id) { return static_cast<int>(workspace.swarmById(id)->panes.size()); }
  BuildContext* home = nullptr;
};

TEST(MovePanePalette, DestinationsSkipTheSourceAndTabsThatTakeNoPanes) {
  MoveScene s(kTabs, "t1");
  const std::vector<MovePaneDestination> expected = {
      {"t2", "Two", "2 corvanes"},
      {"t3", "Empty", "No corvanes"},
      {"t4", "Solo", "1 corvane"},
      {"p", "Unbound", "No corvanes"},
      {std::nullopt, "New Tab", "Create a tab"},
  };
  EXPECT_EQ(movePaneDestinations(s.workspace, "t1"), expected);
}

TEST(MovePanePalette, NoFocusedPaneOpensNothing) {
  MoveScene s(R"([{"id":"t1","name":"One","panes":[]}])", "t1");
  Future<std::any> f = s.open();
  EXPECT_TRUE(f.isComplete());
  EXPECT_FALSE(s.isOpen());
}

TEST(MovePanePalette, ASingleTabOffersANewTabAndMovesThePaneThere) {
  MoveScene s(R"([{"id":"t1","name":"One","panes":[{"machineId":"m","agentId":"a"},{"machineId":"m","agentId":"b"}]}])",
              "t1");
  s.workspace.focusPane(s.workspace.activeSwarm().panes[1]->id);
  const int moved = *s.workspace.focusedPaneId();
  s.open();
  EXPECT_EQ(s.tester.byText("Move Pane").size(), 1u);
  EXPECT_EQ(s.tester.byText("New Tab").size(), 1u);
  EXPECT_EQ(s.tester.byText("↑↓ Select  ·  Return Move  ·  Esc Cancel").size(), 1u);
  s.press(LogicalKey::enter());
  EXPECT_FALSE(s.isOpen());
  ASSERT_EQ(s.workspace.swarms().size(), 2u);
  const Swarm& fresh = s.workspace.activeSwarm();
  EXPECT_NE(fresh.id, "t1");
  ASSERT_EQ(fresh.panes.size(), 1u);
  EXPECT_EQ(fresh.panes[0]->id, moved);
  EXPECT_EQ(s.paneCount("t1"), 1);
}

TEST(MovePanePalette, ArrowsWrapAndDigitsTakeOnlyListedRows) {
  MoveScene s(kTabs, "t1");
  s.workspace.focusPane(s.workspace.activeSwarm().panes[0]->id);
  s.open();
  s.press(LogicalKey::arrowUp());  // from the first row to "New Tab"
  auto selected = [&](int row) {
    Element& e = s.tester.one(s.tester.byKey(Key("move-pane-row:" + std::to_string(row))));
    const auto* pressable = dynamic_cast<const AppPressable*>(&e.view());
    return pressable && pressable->args().selected == true;
  };
  EXPECT_TRUE(selected(5));
  s.press(LogicalKey::arrowDown());
  EXPECT_TRUE(selected(1));
  s.press(LogicalKey::arrowUp());
  EXPECT_TRUE(selected(5));
  s.press(LogicalKey::character(U'9'));  // five rows: nothing
  EXPECT_TRUE(s.isOpen());
  s.press(LogicalKey::character(U'3'));
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(s.paneCount("t4"), 2);
  EXPECT_EQ(s.paneCount("t1"), 1);
}

TEST(MovePanePalette, NineTakesTheNinthOfTwelve) {
  std::string tabs = R"([{"id":"t0","name":"Source","panes":[{"machineId":"m","agentId":"a"}]})";
  for (int i = 1; i <= 11; ++i)
    tabs += R"(,{"id":"t)" + std::to_string(i) + R"(","name":"Tab )" + std::to_string(i) + R"(","panes":[]})";
  MoveScene s(tabs + "]", "t0");
  s.workspace.focusPane(s.workspace.activeSwarm().panes[0]->id);
  ASSERT_EQ(movePaneDestinations(s.workspace, "t0").size(), 12u);
  s.open();
  s.press(LogicalKey::character(U'9'));
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(s.paneCount("t9"), 1);
  EXPECT_EQ(s.paneCount("t0"), 0);
}

TEST(MovePanePalette, EscapeCancelsAndAClosedPaneOnlyCloses) {
  MoveScene s(kTabs, "t1");
  s.workspace.focusPane(s.workspace.activeSwarm().panes[0]->id);
  const int id = *s.workspace.focusedPaneId();
  s.open();
  s.press(LogicalKey::escape());
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(s.paneCount("t1"), 2);
  s.open();
  Future<void> closing = s.workspace.closePane(id);
  s.tester.loop().runUntilIdle();
  ASSERT_TRUE(closing.isComplete());
  ASSERT_EQ(s.paneCount("t1"), 1);
  s.tester.pump();
  s.press(LogicalKey::enter());
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(s.paneCount("t2"), 2);
}

}  // namespace
}  // namespace corvane
