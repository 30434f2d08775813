#include "app/screens/pane_menu.h"

#include <gtest/gtest.h>

#include "app/screens/transient_menus.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

using namespace ui;

TEST(TransientMenuRegistry, DismissClosesEveryMenuThoughEachUnregistersDuringTheLoop) {
  TransientMenuRegistry r({.inFrame = [] { return false; }, .afterFrame = [](auto fn) { fn(); }});
  std::vector<int> closed;
  std::vector<std::function<void()>> unregister(3);
  for (int i = 0; i < 3; ++i) {
    unregister[static_cast<size_t>(i)] = r.add([&, i] {
      closed.push_back(i);
      unregister[static_cast<size_t>(i)]();
    });
  }
  EXPECT_TRUE(r.visible().value());
  r.dismissAll();
  EXPECT_EQ(closed, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(r.openCount(), 0u);
  EXPECT_FALSE(r.visible().value());
}

TEST(TransientMenuRegistry, UnregisterActsOnItsFirstCallOnly) {
  TransientMenuRegistry r({.inFrame = [] { return false; }, .afterFrame = [](auto fn) { fn(); }});
  auto first = r.add([] {});
  auto second = r.add([] {});
  first();
  first();
  EXPECT_EQ(r.openCount(), 1u);
  EXPECT_TRUE(r.visible().value());
  second();
  EXPECT_FALSE(r.visible().value());
}

TEST(TransientMenuRegistry, VisibilityWaitsForTheFrameInProgress) {
  bool inFrame = true;
  std::vector<std::function<void()>> after;
  TransientMenuRegistry r({.inFrame = [&] { return inFrame; }, .afterFrame = [&](auto fn) { after.push_back(fn); }});
  int notified = 0;
  ListenerSubscription sub(const_cast<ValueNotifier<bool>&>(r.visible()), [&] { ++notified; });
  auto u = r.add([] {});
  EXPECT_FALSE(r.visible().value());
  ASSERT_EQ(after.size(), 1u);
  inFrame = false;
  after[0]();
  EXPECT_TRUE(r.visible().value());
  EXPECT_EQ(notified, 1);
  u();
  EXPECT_FALSE(r.visible().value());
}

TEST(PaneMenu, RowFillFollowsActiveAndSelected) {
  struct Row {
    bool active, selected, dark;
    std::optional<uint32_t> fill;
  };
  const Row rows[] = {
      {true, false, true, 0xFF2F5BEA},  {true, true, false, 0xFF2F5BEA},  {false, true, true, 0x242F5BEA},
      {false, true, false, 0x142F5BEA}, {false, false, true, std::nullopt},
  };
  for (const Row& r : rows) {
    auto got = paneMenuRowFill(r.active, r.selected, r.dark);
    ASSERT_EQ(got.has_value(), r.fill.has_value());
    if (got) {
      EXPECT_EQ(got->argb, *r.fill);
    }
  }
}

TEST(PaneMenu, ContextMenuPositionKeepsTheWholeMenuInside) {
  struct Row {
    Offset at;
    double overlayWidth;
    Offset expected;
  };
  const Row rows[] = {
      {{100, 50}, 1000, {100, 50}},  // at the pointer
      {{990, 50}, 1000, {752, 50}},  // near the right edge: 8 px inside
      {{2, 3}, 1000, {8, 8}},        // near the corner
  };
  for (const Row& r : rows) {
    const RelativeRect p = contextMenuPosition(r.at, r.overlayWidth);
    const Offset got = paneMenuOffset(p, {kContextMenuWidth, 120}, {r.overlayWidth, 700});
    EXPECT_NEAR(got.dx, r.expected.dx, 1e-6);
    EXPECT_NEAR(got.dy, r.expected.dy, 1e-6);
  }
}

// A window with an overlay, a focusable view that had the focus, and a button to open a menu.
struct MenuScene {
  MenuScene() {
    tester.mount(make<Overlay>({.child = make<Builder>({.builder = [this](BuildContext& c) -> ViewPtr {
                                  home = &c;
                                  return make<Focus>({.focusNode = &before, .autofocus = true, .child = text("Home")});
                                }})}));
    tester.pump();
    tester.pump();
  }
  Future<std::optional<int>> open(PaneMenuArgs a = {}) {
    if (!a.children && !a.body) {
      a.children = [](PaneMenuClose close) {
        return std::vector<ViewPtr>{paneMenuItem([close] { close(1); }, text("One")),
                                    paneMenuItem([close] { close(2); }, text("Two"))};
      };
    }
    auto f = showPaneMenu<int>(*home, std::move(a));
    tester.pump();
    tester.pump();
    return f;
  }
  bool menuShown() { return !tester.byText("One").empty(); }
  FocusNode before{"before"};  // outlives the tester's tree
  ViewTester tester{{800, 600}};
  BuildContext* home = nullptr;
};

TEST(PaneMenu, ArrowsMoveAndEnterChooses) {
  MenuScene s;
  auto f = s.open();
  EXPECT_TRUE(transientMenusVisible().value());
  EXPECT_TRUE(s.tester.pressKey(LogicalKey::arrowDown()));
  s.tester.pump();
  EXPECT_TRUE(s.tester.pressKey(LogicalKey::enter()));
  s.tester.pump();
  EXPECT_EQ(s.tester.drive(f), std::optional<int>(2));
  EXPECT_FALSE(s.menuShown());
  EXPECT_EQ(s.tester.focused(), &s.before);
  EXPECT_FALSE(transientMenusVisible().value());
}

TEST(PaneMenu, EscapeDismissesAndGivesTheFocusBack) {
  MenuScene s;
  int closes = 0, asked = 0;
  auto f = s.open({.onClose = [&] { ++closes; }, .shouldRestoreFocus = [&] { return ++asked > 0; }});
  ASSERT_TRUE(s.menuShown());
  EXPECT_NE(s.tester.focused(), &s.before);
  EXPECT_TRUE(s.tester.pressKey(LogicalKey::escape()));
  s.tester.pump();
  EXPECT_EQ(s.tester.drive(f), std::nullopt);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(s.tester.focused(), &s.before);
}

TEST(PaneMenu, ControlDownIsNotTheMenus) {
  MenuScene s;
  auto f = s.open();
  s.tester.keyDown(LogicalKey::controlLeft(), {});
  EXPECT_FALSE(s.tester.pressKey(LogicalKey::arrowDown()));
  s.tester.keyUp(LogicalKey::controlLeft(), {});
  dismissTransientMenus();
  s.tester.pump();
  EXPECT_EQ(s.tester.drive(f), std::nullopt);
}

TEST(PaneMenu, PressOutsideClosesUnlessTheOwnerClaimsIt) {
  MenuScene s;
  bool claim = true;
  auto f = s.open({.ownsPointer = [&](Offset) { return claim; }});
  s.tester.tapAt({790, 590});
  s.tester.pump();
  EXPECT_TRUE(s.menuShown());
  claim = false;
  s.tester.tapAt({790, 590});
  s.tester.pump();
  EXPECT_FALSE(s.menuShown());
  EXPECT_EQ(s.tester.drive(f), std::nullopt);
}

TEST(PaneMenu, ClosingTwiceCompletesOnceAndPressingARowChooses) {
  MenuScene s;
  int closes = 0;
  std::function<void()> dismiss;
  auto f = s.open({.onClose = [&] { ++closes; },
                   .onOpen = [&](std::shared_ptr<OverlayEntry>, std::function<void()> d) { dismiss = d; }});
  s.tester.tap(s.tester.one(s.tester.byText("One")));
  s.tester.pump();
  dismiss();
  dismissTransientMenus();
  EXPECT_EQ(s.tester.drive(f), std::optional<int>(1));
  EXPECT_EQ(closes, 1);
}

TEST(PaneMenu, RightClickMenuNearTheRightEdgeStaysInside) {
  MenuScene s;
  auto f = showContextMenuAt(*s.home, {795, 20}, [](PaneMenuClose close) {
    return std::vector<ViewPtr>{paneMenuItem([close] { close(1); }, text("Rename"))};
  });
  s.tester.pump();
  s.tester.pump();
  const Rect r = s.tester.rectOf(s.tester.one(s.tester.byType<PaneMenuAction>()));
  EXPECT_NEAR(r.right + 6, 800 - 8, 1.5);  // the panel's row, 6 px in from its edge
  EXPECT_NEAR(r.width(), kContextMenuWidth - 12, 1.5);
  dismissTransientMenus();
  s.tester.pump();
  s.tester.drive(f);
}

TEST(PaneMenu, AMenuWhoseOverlayGoesAwayIsNoLongerRegisteredAndAnswersNone) {
  MenuScene s;
  const std::size_t before = transientMenus().openCount();
  int closes = 0;
  auto f = s.open({.onClose = [&] { ++closes; }});
  s.tester.pump();
  EXPECT_EQ(transientMenus().openCount(), before + 1);
  s.tester.mount(make<SizedBox>({}));
  s.tester.pump();
  EXPECT_EQ(transientMenus().openCount(), before);
  EXPECT_FALSE(transientMenusVisible().value());
  EXPECT_EQ(s.tester.drive(f), std::nullopt);
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace corvane
