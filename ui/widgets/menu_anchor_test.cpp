#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/menu_anchor.h"

namespace corvane::ui {
namespace {

using std::chrono::microseconds;

ViewPtr menuRow(const std::string& label, std::function<void()> onPressed) {
  return make<MenuItemButton>({.onPressed = std::move(onPressed), .child = text(label, {.fontSize = 10})});
}

struct MenuOptions {
  Offset at{10, 10};
  bool consumeOutsideTap = false;
  Offset alignmentOffset{};
  Alignment alignment = Alignment::bottomLeft();
  std::optional<double> maxHeight{};
  int extraRows = 0;
};

// A page with a background that counts taps and one menu anchor at `at`.
struct MenuFixture {
  ViewTester t{{400, 300}};
  MenuController menu;
  FocusNode pageField{"page field"};
  int backgroundTaps = 0;
  std::vector<std::string> activated;
  int opens = 0, closes = 0;

  explicit MenuFixture(MenuOptions o = {}) {
    std::vector<ViewPtr> rows{menuRow("Copy", [this] { activated.push_back("Copy"); }), menuRow("Paste", nullptr),
                              menuRow("Delete", [this] { activated.push_back("Delete"); })};
    for (int i = 0; i < o.extraRows; ++i) rows.push_back(menuRow("More " + std::to_string(i), [] {}));
    MenuStyle style;
    style.alignment = o.alignment;
    style.maxHeight = o.maxHeight;
    auto anchor = make<MenuAnchor>({.controller = &menu,
                                    .menuChildren = rows,
                                    .style = style,
                                    .alignmentOffset = o.alignmentOffset,
                                    .consumeOutsideTap = o.consumeOutsideTap,
                                    .onOpen = [this] { ++opens; },
                                    .onClose = [this] { ++closes; },
                                    .builder = [](BuildContext&, MenuController& m) -> ViewPtr {
                                      return make<GestureDetector>({.onTap = [&m] { m.isOpen() ? m.close() : m.open(); },
                                                                    .behavior = HitTestBehavior::opaque,
                                                                    .child = make<SizedBox>({60, 20, text("Edit", {.fontSize = 10})})});
                                    }});
    t.mount(make<Navigator>({.home = make<Stack>({.fit = StackFit::expand, .children = {
        make<GestureDetector>({.onTap = [this] { ++backgroundTaps; },
                               .behavior = HitTestBehavior::opaque,
                               .child = make<Focus>({.focusNode = &pageField, .child = SizedBox::shrink()})}),
        make<Positioned>({.left = o.at.dx, .top = o.at.dy, .child = anchor}),
    }})}));
  }
  Rect anchorRect() { return t.rectOf(t.one(t.byText("Edit"))); }
  void open(std::optional<Offset> position = {}) {
    menu.open(position);
    t.pump();
    t.pump();  // the panel takes the focus after its first frame
  }
  std::vector<std::string> focusedRows() {
    std::vector<std::string> out;
    for (const auto& m : t.openMenus())
      for (const auto& r : m.rows)
        if (r.focused) out.push_back(r.label);
    return out;
  }
};

TEST(MenuAnchor, OpensBelowItsAnchorWithItsRows) {
  MenuFixture f({.alignmentOffset = {0, 6}});
  EXPECT_TRUE(f.t.openMenus().empty());
  f.t.tap(f.t.one(f.t.byText("Edit")));
  ASSERT_TRUE(f.menu.isOpen());
  auto menus = f.t.openMenus();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].rect.left, 10);
  EXPECT_EQ(menus[0].rect.top, 10 + 20 + 6);
  ASSERT_EQ(menus[0].rows.size(), 3u);
  EXPECT_EQ(menus[0].rows[0].label, "Copy");
  EXPECT_TRUE(menus[0].rows[0].enabled);
  EXPECT_FALSE(menus[0].rows[1].enabled);
  EXPECT_EQ(menus[0].rows[0].rect.width(), menus[0].rows[2].rect.width()) << "rows take the widest row's width";
  EXPECT_EQ(f.opens, 1);
  f.t.tap(f.t.one(f.t.byText("Edit")));
  EXPECT_FALSE(f.menu.isOpen()) << "the anchor toggles: its press is not an outside press";
  EXPECT_TRUE(f.t.openMenus().empty());
  EXPECT_EQ(f.closes, 1);
  EXPECT_EQ(f.backgroundTaps, 0);
}

TEST(MenuAnchor, OutsidePressClosesAndIsConsumedOrPassedOn) {
  struct Case {
    const char* name;
    bool consume;
    int backgroundTaps;
  };
  for (const Case& c : {Case{"passed through", false, 1}, Case{"consumed", true, 0}}) {
    SCOPED_TRACE(c.name);
    MenuFixture f({.consumeOutsideTap = c.consume});
    f.open();
    Offset p = f.t.tapOutsideMenus();
    EXPECT_FALSE(f.anchorRect().contains(p));
    EXPECT_FALSE(f.menu.isOpen());
    EXPECT_TRUE(f.t.openMenus().empty());
    EXPECT_EQ(f.backgroundTaps, c.backgroundTaps);
    EXPECT_EQ(f.closes, 1);
    // Closed, nothing consumes any more.
    f.t.tapAt(p);
    EXPECT_EQ(f.backgroundTaps, c.backgroundTaps + 1);
  }
}

TEST(MenuAnchor, PressesInsideThePanelKeepItOpen) {
  MenuFixture f({.consumeOutsideTap = true});
  f.open();
  f.t.tap(f.t.one(f.t.byText("Paste")));
  EXPECT_TRUE(f.menu.isOpen()) << "a disabled row does nothing";
  EXPECT_EQ(f.backgroundTaps, 0);
  f.t.tap(f.t.one(f.t.byText("Copy")));
  EXPECT_FALSE(f.menu.isOpen());
  EXPECT_EQ(f.activated, std::vector<std::string>{"Copy"});
  EXPECT_EQ(f.backgroundTaps, 0);
}

TEST(MenuAnchor, ArrowsMoveBetweenEnabledRowsEnterActivatesEscapeCloses) {
  MenuFixture f;
  f.pageField.requestFocus();
  f.open();
  EXPECT_TRUE(f.focusedRows().empty()) << "the panel itself has the focus at first";
  struct Step {
    LogicalKey key;
    std::vector<std::string> focused;
  };
  std::vector<Step> steps = {
      {LogicalKey::arrowDown(), {"Copy"}},
      {LogicalKey::arrowDown(), {"Delete"}},  // the disabled row is skipped
      {LogicalKey::arrowDown(), {"Copy"}},    // and it wraps around
      {LogicalKey::arrowUp(), {"Delete"}},
  };
  int at = 1;
  for (const Step& s : steps) {
    EXPECT_TRUE(f.t.pressKey(s.key, microseconds(at++)));
    EXPECT_EQ(f.focusedRows(), s.focused);
  }
  EXPECT_TRUE(f.t.pressKey(LogicalKey::enter(), microseconds(at++)));
  EXPECT_EQ(f.activated, std::vector<std::string>{"Delete"});
  EXPECT_FALSE(f.menu.isOpen());
  f.t.pump();
  EXPECT_EQ(f.t.focused(), &f.pageField) << "the focus goes back to where it was";

  f.open();
  EXPECT_TRUE(f.t.pressKey(LogicalKey::escape(), microseconds(at++)));
  EXPECT_FALSE(f.menu.isOpen());
  EXPECT_EQ(f.activated.size(), 1u);
  EXPECT_EQ(f.t.openRoutes().size(), 1u);
}

TEST(MenuAnchor, StaysInsideTheOverlay) {
  struct Case {
    const char* name;
    Offset at;
    std::optional<Offset> openAt;
    Alignment alignment;
    // Expected panel corner; a negative value: flush with the far edge.
    double left, top;
  };
  std::vector<Case> cases = {
      {"room below", {10, 10}, {}, Alignment::bottomLeft(), 10, 30},
      {"at the anchor's top right", {10, 10}, {}, Alignment::topRight(), 70, 10},
      {"right edge", {380, 10}, {}, Alignment::bottomLeft(), -1, 30},
      {"bottom edge", {10, 280}, {}, Alignment::bottomLeft(), 10, -1},
      {"opened at a point", {10, 10}, Offset{5, 15}, Alignment::bottomLeft(), 15, 25},
      {"opened at a point past the edge", {10, 10}, Offset{500, 500}, Alignment::bottomLeft(), -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuFixture f({.at = c.at, .alignment = c.alignment});
    f.open(c.openAt);
    ASSERT_EQ(f.t.openMenus().size(), 1u);
    Rect r = f.t.openMenus()[0].rect;
    EXPECT_EQ(r.left, c.left < 0 ? 400 - r.width() : c.left);
    EXPECT_EQ(r.top, c.top < 0 ? 300 - r.height() : c.top);
    EXPECT_TRUE(f.t.diagnostics().empty());
  }
}

TEST(MenuAnchor, ReopeningAtAnotherPointMovesTheOpenMenu) {
  MenuFixture f;
  f.open(Offset{0, 0});
  f.menu.open(Offset{40, 40});
  f.t.pump();
  EXPECT_EQ(f.t.openMenus()[0].rect.topLeft(), (Offset{50, 50}));
  EXPECT_EQ(f.opens, 1) << "moving is not opening again";
}

TEST(MenuAnchor, MaxHeightLimitsThePanelAndItsRowsScroll) {
  struct Case {
    const char* name;
    std::optional<double> maxHeight;
    int extraRows;
    double height;
  };
  // Rows are 24 high and the panel has 4 above and below.
  std::vector<Case> cases = {
      {"short menu", 200.0, 0, 8 + 3 * 24},
      {"cut at the maximum", 100.0, 20, 100},
      {"cut at the overlay", std::nullopt, 20, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuFixture f({.maxHeight = c.maxHeight, .extraRows = c.extraRows});
    f.open();
    EXPECT_EQ(f.t.openMenus()[0].rect.height(), c.height);
    EXPECT_TRUE(f.t.diagnostics().empty());
  }
}

TEST(MenuAnchor, GoneWhileOpenClosesItsController) {
  ViewTester t({400, 300});
  MenuController menu;
  ValueNotifier<bool> present{true};
  int closes = 0;
  t.mount(make<Navigator>({.home = make<ListenableBuilder>({.listenable = &present, .builder = [&](BuildContext&, const ViewPtr&) -> ViewPtr {
    if (!present.value()) return SizedBox::shrink();
    return make<MenuAnchor>({.controller = &menu, .menuChildren = {menuRow("Copy", [] {})}, .onClose = [&] { ++closes; }, .child = text("Edit")});
  }})}));
  menu.open();
  t.pump();
  ASSERT_EQ(t.openMenus().size(), 1u);
  present.setValue(false);
  t.pump();
  t.pump();
  EXPECT_FALSE(menu.isOpen());
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(t.openMenus().empty());
}

// A menu with a submenu under its "Share" row.
struct SubmenuFixture {
  ViewTester t{{400, 300}};
  MenuController menu, sub;
  std::vector<std::string> activated;
  int backgroundTaps = 0;
  SubmenuFixture() {
    auto share = make<MenuAnchor>({.controller = &sub,
                                   .menuChildren = {menuRow("By mail", [this] { activated.push_back("By mail"); })},
                                   .style = {.alignment = Alignment::topRight()},
                                   .child = make<MenuItemButton>({.onPressed = [this] { sub.isOpen() ? sub.close() : sub.open(); },
                                                                  .child = text("Share", {.fontSize = 10}),
                                                                  .closeOnActivate = false})});
    t.mount(make<Navigator>({.home = make<GestureDetector>({.onTap = [this] { ++backgroundTaps; },
                                                            .behavior = HitTestBehavior::opaque,
                                                            .child = make<Align>({.alignment = Alignment::topLeft(), .child = make<MenuAnchor>({
                                                                .controller = &menu,
                                                                .menuChildren = {menuRow("Copy", [this] { activated.push_back("Copy"); }), share},
                                                                .consumeOutsideTap = true,
                                                                .child = text("Edit", {.fontSize = 10})})})})}));
    menu.open();
    t.pump();
    t.pump();
    t.tap(t.one(t.byText("Share")));
    t.pump();
  }
};

TEST(MenuAnchor, SubmenuPressesCountAsInsideItsParent) {
  SubmenuFixture f;
  ASSERT_TRUE(f.sub.isOpen());
  ASSERT_EQ(f.t.openMenus().size(), 2u);
  EXPECT_EQ(f.t.openMenus()[1].rect.left, f.t.openMenus()[0].rect.right) << "beside its row";
  f.t.tap(f.t.one(f.t.byText("By mail")));
  EXPECT_EQ(f.activated, std::vector<std::string>{"By mail"});
  EXPECT_FALSE(f.sub.isOpen());
  EXPECT_FALSE(f.menu.isOpen()) << "a row closes the whole chain";
  f.t.pump();
  EXPECT_TRUE(f.t.openMenus().empty());
  EXPECT_EQ(f.backgroundTaps, 0);
}

TEST(MenuAnchor, PressInTheParentOrEscapeClosesOnlyTheSubmenu) {
  struct Case {
    const char* name;
    bool escape;
  };
  for (const Case& c : {Case{"press on the parent's panel", false}, Case{"escape", true}}) {
    SCOPED_TRACE(c.name);
    SubmenuFixture f;
    ASSERT_TRUE(f.sub.isOpen());
    if (c.escape) {
      // The submenu's panel took the focus when it opened.
      EXPECT_TRUE(f.t.pressKey(LogicalKey::escape(), microseconds(1)));
    } else {
      Rect parent = f.t.openMenus()[0].rect;
      f.t.tapAt({parent.left + 2, parent.top + 1});
    }
    EXPECT_FALSE(f.sub.isOpen());
    EXPECT_TRUE(f.menu.isOpen());
    f.t.pump();
    EXPECT_EQ(f.t.openMenus().size(), 1u);
    EXPECT_TRUE(f.activated.empty());
  }
}

TEST(MenuAnchor, PressOutsideBothClosesBoth) {
  SubmenuFixture f;
  f.t.tapAt({390, 290});
  EXPECT_FALSE(f.sub.isOpen());
  EXPECT_FALSE(f.menu.isOpen());
  EXPECT_EQ(f.backgroundTaps, 0) << "the parent consumes it";
  f.t.pump();
  EXPECT_TRUE(f.t.openMenus().empty());
}

TEST(MenuAnchor, CloseOpenMenusClosesAWholeChain) {
  SubmenuFixture f;
  ASSERT_TRUE(f.sub.isOpen());
  closeOpenMenus();
  EXPECT_FALSE(f.sub.isOpen());
  EXPECT_FALSE(f.menu.isOpen());
  f.t.pump();
  EXPECT_TRUE(f.t.openMenus().empty());
  closeOpenMenus();  // nothing open: nothing to do
  f.menu.open();
  f.t.pump();
  EXPECT_EQ(f.t.openMenus().size(), 1u) << "a closed menu opens again";
}

}  // namespace
}  // namespace corvane::ui
