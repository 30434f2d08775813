#include "app/shared/app_dropdown.h"

#include <gtest/gtest.h>

#include "app/shared/text_measure.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;
using namespace std::chrono_literals;

struct DropdownFixture {
  ViewTester t{{800, 600}};
  MenuController menu;
  std::vector<std::string> ran;

  ViewPtr row(const std::string& label, bool action = true) {
    std::function<void()> tap;
    if (action) tap = [this, label] { ran.push_back(label); };
    return make<AppMenuItem>({.label = label, .onTap = tap});
  }
  void mount(std::vector<ViewPtr> items, double width = 240, ViewPtr header = nullptr) {
    t.mount(make<Navigator>(
        {.home = make<Align>({.alignment = Alignment::topLeft(),
                              .child = make<AppDropdown>({.items = std::move(items),
                                                          .controller = &menu,
                                                          .width = width,
                                                          .header = header,
                                                          .child = make<SizedBox>({.width = 40.0, .height = 20.0})})})}));
  }
  void open() {
    menu.open();
    t.pump();
    t.pump();
  }
  std::vector<OpenMenuInfo> menus() { return t.openMenus(); }
};

double fitted(const std::vector<std::string>& labels) {
  double widest = 0;
  for (auto& l : labels) widest = std::max(widest, singleLineWidth(l, AppType::sans(13, 500), 1));
  return std::ceil(widest + 12 + 20);
}

TEST(AppDropdown, PanelWidthFitsShortMenusWithinItsBounds) {
  const std::string longLabel(40, 'w');
  struct Case {
    std::vector<std::string> labels;
    double width;
    bool heading;
    bool trailing;
    double expected;
    const char* what;
  };
  const std::vector<Case> cases = {
      {{"Cut", "Copy"}, 240, false, false, 140, "never narrower than 140"},
      {{"Copy", longLabel}, 400, false, false, fitted({"Copy", longLabel}), "as wide as the widest row"},
      {{"Copy", longLabel}, 240, false, false, 240, "never wider than width"},
      {{"Cut", "Copy"}, 240, true, false, 240, "a heading view makes it exactly width"},
      {{"Cut", "Copy"}, 260, false, true, 260, "a trailing view makes it exactly width"},
  };
  for (const Case& c : cases) {
    DropdownFixture f;
    std::vector<ViewPtr> items;
    for (auto& l : c.labels) items.push_back(f.row(l));
    items.push_back(make<AppMenuDivider>({}));
    if (c.heading) items.push_back(text("Heading"));
    if (c.trailing) items.push_back(make<AppMenuItem>({.label = "More", .trailing = SizedBox::shrink()}));
    f.mount(items, c.width);
    f.open();
    auto menus = f.menus();
    ASSERT_EQ(menus.size(), 1u) << c.what;
    EXPECT_DOUBLE_EQ(menus[0].rows[0].rect.width(), c.expected) << c.what;
  }
}

TEST(AppDropdown, SearchBoxAboveEightRowsFocusedAfterOpening) {
  for (int n : {8, 9}) {
    DropdownFixture f;
    std::vector<ViewPtr> items;
    for (int i = 0; i < n; ++i) items.push_back(f.row("Row " + std::to_string(i)));
    f.mount(items);
    f.open();
    EXPECT_EQ(f.t.byKey(Key("app-menu-search")).size(), n > 8 ? 1u : 0u) << n;
    if (n > 8) {
      EXPECT_EQ(f.t.focused()->debugLabel(), "Dropdown search");
    }
  }
}

TEST(AppDropdown, SearchHidesOtherItemsAndEnterRunsTheFirstMatch) {
  DropdownFixture f;
  std::vector<ViewPtr> items = {text("Heading"), f.row("Disabled", false), make<AppMenuDivider>({})};
  for (int i = 0; i < 8; ++i) items.push_back(f.row("Row " + std::to_string(i)));
  items.push_back(f.row("Rename"));
  f.mount(items);
  f.open();
  Element& search = f.t.one(f.t.byKey(Key("app-menu-search")));
  f.t.enterText(search, "ren");
  f.t.pump();
  EXPECT_TRUE(f.t.byText("Heading").empty());
  EXPECT_EQ(f.menus()[0].rows.size(), 1u);
  f.t.enterText(search, "qqq");
  f.t.pump();
  EXPECT_EQ(f.t.byText("No matches").size(), 1u);
  f.t.enterText(search, "");
  f.t.pump();
  f.t.pressKey(LogicalKey::enter());
  f.t.pump();
  EXPECT_EQ(f.ran, (std::vector<std::string>{"Row 0"})) << "the first row with an action";
  EXPECT_FALSE(f.menu.isOpen());
  f.open();
  EXPECT_EQ(f.t.editingValueOf(f.t.one(f.t.byKey(Key("app-menu-search")))).text, "") << "cleared on closing";
}

TEST(AppDropdown, CloseOnTapRowClosesTheMenuFirstAndRunsAFrameLater) {
  DropdownFixture f;
  f.mount({f.row("Copy")});
  f.open();
  f.t.tap(f.t.one(f.t.byText("Copy")));
  EXPECT_FALSE(f.menu.isOpen());
  f.t.pump();
  EXPECT_EQ(f.ran, (std::vector<std::string>{"Copy"}));
}

struct SubmenuFixture : DropdownFixture {
  SubmenuFixture() {
    mount({row("Before"),
           make<AppSubmenuItem>({.rowKey = Key("move-row"),
                                 .label = "Move to",
                                 .children = {row("Left"), make<AppMenuDivider>({}), row("Right")},
                                 .width = 220}),
           row("After")});
    open();
  }
  Rect rowRect(const std::string& label) { return t.rectOf(t.one(t.byText(label))); }
};

TEST(AppSubmenuItem, OpensOnHoverAndClosesAfterTheGracePeriod) {
  SubmenuFixture f;
  f.t.hover(f.rowRect("Move to").center());
  f.t.pump();
  ASSERT_EQ(f.menus().size(), 2u) << "opened without delay";
  f.t.hover(f.rowRect("After").center());
  f.t.pump(119ms);
  EXPECT_EQ(f.menus().size(), 2u) << "still open inside the grace period";
  f.t.pump(1ms);
  f.t.pump();
  EXPECT_EQ(f.menus().size(), 1u) << "closed 120 ms after leaving";
}

TEST(AppSubmenuItem, ReturningOrEnteringThePanelKeepsItOpen) {
  for (bool intoPanel : {false, true}) {
    SubmenuFixture f;
    f.t.hover(f.rowRect("Move to").center());
    f.t.pump();
    f.t.hover(f.rowRect("After").center());
    f.t.pump(60ms);
    f.t.hover(intoPanel ? f.rowRect("Left").center() : f.rowRect("Move to").center());
    f.t.pump(200ms);
    f.t.pump();
    EXPECT_EQ(f.menus().size(), 2u) << (intoPanel ? "entered the submenu" : "back on its row");
  }
}

TEST(AppSubmenuItem, ChoosingInTheSubmenuClosesTheParent) {
  SubmenuFixture f;
  f.t.hover(f.rowRect("Move to").center());
  f.t.pump();
  f.t.tap(f.t.one(f.t.byText("Right")));
  f.t.pump();
  f.t.pump();
  EXPECT_TRUE(f.menus().empty());
  EXPECT_FALSE(f.menu.isOpen());
  EXPECT_EQ(f.ran, (std::vector<std::string>{"Right"}));
}

}  // namespace
}  // namespace corvane
