#include "app/shared/app_select_field.h"

#include <gtest/gtest.h>

#include "app/shared/text_measure.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;
using std::chrono::microseconds;
using namespace std::chrono_literals;

std::vector<SelectOption<std::string>> optionsOf(const std::vector<std::string>& labels) {
  std::vector<SelectOption<std::string>> out;
  for (auto& l : labels) out.push_back({l, l});
  return out;
}

// A screen holding the field's value and rebuilding it on each pick.
struct SelectFixture {
  ViewTester t{{800, 600}};
  ValueNotifier<std::string> value;
  std::vector<std::string> changes;
  std::vector<SelectOption<std::string>> options;

  SelectFixture(std::vector<std::string> labels, std::string initial, std::optional<double> width = 120)
      : value(std::move(initial)), options(optionsOf(labels)) {
    t.mount(make<Navigator>(
        {.home = make<Align>({.alignment = Alignment::topLeft(),
                              .child = make<Padding>(
                                  {.padding = EdgeInsets::all(20),
                                   .child = make<ListenableBuilder>(
                                       {.listenable = &value,
                                        .builder = [this, width](BuildContext&, const ViewPtr&) -> ViewPtr {
                                          return make<AppSelectField<std::string>>(
                                              {.value = value.value(),
                                               .options = options,
                                               .onChanged =
                                                   [this](const std::string& v) {
                                                     changes.push_back(v);
                                                     value.setValue(v);
                                                   },
                                               .width = width,
                                               .key = Key("field")});
                                        }})})})}));
  }
  void open() {
    t.tap(t.one(t.byKey(Key("field"))));
    t.pump();
    t.pump();
  }
  bool isOpen() { return !t.openMenus().empty(); }
  std::string focusedRow() {
    for (const auto& m : t.openMenus())
      for (const auto& r : m.rows)
        if (r.focused) return r.label.substr(0, r.label.find(' '));
    return "";
  }
  std::string focusedLabel() { return t.focused() ? t.focused()->debugLabel() : ""; }
  bool type(char c, microseconds at) {
    bool handled = t.keyDown(LogicalKey::character(char32_t(c)), at, std::string(1, c));
    t.keyUp(LogicalKey::character(char32_t(c)), at);
    t.pump();
    t.pump();
    return handled;
  }
};

TEST(AppSelectField, FilterBoxOnlyAboveEightOptionsAndFocusedOnOpening) {
  for (size_t n : {8u, 9u}) {
    std::vector<std::string> labels;
    for (size_t i = 0; i < n; ++i) labels.push_back("option" + std::to_string(i));
    SelectFixture f(labels, "option0");
    f.open();
    ASSERT_TRUE(f.isOpen());
    EXPECT_EQ(f.t.byKey(Key("app-select-filter")).size(), n > 8 ? 1u : 0u) << n;
    EXPECT_EQ(f.focusedLabel(), n > 8 ? "Select filter" : "Select option") << n;
  }
}

TEST(AppSelectField, FilterNarrowsEnterChoosesAndEscapeReturnsFocus) {
  std::vector<std::string> labels = {"red", "orange", "yellow", "green", "blue", "indigo", "violet", "black", "white"};
  SelectFixture f(labels, "red");
  f.open();
  f.t.enterText(f.t.one(f.t.byKey(Key("app-select-filter"))), "  BL ");
  f.t.pump();
  ASSERT_EQ(f.t.openMenus().size(), 1u);
  std::vector<std::string> shown;
  auto menus = f.t.openMenus();
  for (auto& r : menus[0].rows) shown.push_back(r.label.substr(0, r.label.find(' ')));
  EXPECT_EQ(shown, (std::vector<std::string>{"blue", "black"}));
  f.t.pressKey(LogicalKey::enter());
  f.t.pump();
  EXPECT_FALSE(f.isOpen());
  EXPECT_EQ(f.changes, (std::vector<std::string>{"blue"}));
  EXPECT_EQ(f.focusedLabel(), "Select field");

  f.open();
  f.t.enterText(f.t.one(f.t.byKey(Key("app-select-filter"))), "zzz");
  f.t.pump();
  EXPECT_EQ(f.t.byText("No matches").size(), 1u);
  f.t.pressKey(LogicalKey::escape());
  f.t.pump();
  EXPECT_FALSE(f.isOpen());
  EXPECT_EQ(f.focusedLabel(), "Select field");

  f.open();
  EXPECT_EQ(f.t.editingValueOf(f.t.one(f.t.byKey(Key("app-select-filter")))).text, "") << "cleared on closing";
  f.t.pressKey(LogicalKey::enter());
  f.t.pump();
  EXPECT_EQ(f.changes.size(), 1u) << "the current value again calls nothing";
}

TEST(AppSelectField, TypeAheadWithinOneSecond) {
  SelectFixture f({"apple", "banana", "  blueberry", "bosc", "cherry"}, "apple");
  f.open();
  EXPECT_EQ(f.focusedRow(), "apple");
  struct Step {
    char key;
    microseconds at;
    std::string focused;
    const char* what;
  };
  const std::vector<Step> steps = {
      {'b', 1'000'000us, "banana", "first option starting with b"},
      {'b', 1'500'000us, "", "the same letter cycles"},  // blueberry, leading spaces ignored
      {'o', 1'900'000us, "bosc", "extending search from the current option"},
      {'c', 3'000'000us, "cherry", "after a pause a new search starts"},
      {'b', 3'100'000us, "cherry", "within the second a new letter extends: nothing starts with cb"},
      {'b', 4'200'000us, "banana", "after a pause: from the option after the current, wrapping around"},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(f.type(s.key, s.at)) << s.what;
    if (!s.focused.empty()) {
      EXPECT_EQ(f.focusedRow(), s.focused) << s.what;
    } else {
      EXPECT_EQ(f.focusedRow(), "") << "a row whose label starts with spaces";
      EXPECT_EQ(f.focusedLabel(), "Select option") << s.what;
    }
  }
  // Control+letter is not type-ahead.
  f.t.keyDown(LogicalKey::controlLeft(), 4'300'000us);
  EXPECT_FALSE(f.t.keyDown(LogicalKey::character(U'c'), 4'300'000us, "c"));
  f.t.keyUp(LogicalKey::character(U'c'), 4'300'000us);
  f.t.keyUp(LogicalKey::controlLeft(), 4'300'000us);
  EXPECT_EQ(f.focusedRow(), "banana");
  // Shift+letter searches with the lower-case letter.
  f.t.keyDown(LogicalKey::shiftLeft(), 6'500'000us);
  EXPECT_TRUE(f.t.keyDown(LogicalKey::character(U'c'), 6'500'000us, "C"));
  f.t.keyUp(LogicalKey::character(U'c'), 6'500'000us);
  f.t.keyUp(LogicalKey::shiftLeft(), 6'500'000us);
  f.t.pump();
  EXPECT_EQ(f.focusedRow(), "cherry");
  f.t.pressKey(LogicalKey::enter(), 6'600'000us);
  f.t.pump();
  EXPECT_EQ(f.changes, (std::vector<std::string>{"cherry"}));
  EXPECT_EQ(f.focusedLabel(), "Select field") << "focus returns to the face";
}

TEST(AppSelectField, NoMatchingValueShowsDashAndFocusesTheFirstOption) {
  SelectFixture f({"one", "two"}, "zero");
  EXPECT_EQ(f.t.byText("—").size(), 1u);
  f.open();
  EXPECT_EQ(f.focusedRow(), "one");
}

TEST(AppSelectField, ListWidthFitsTheOptionsWithinItsBounds) {
  const std::string longLabel(80, 'w');
  auto fitted = [](const std::vector<std::string>& labels) {
    double widest = 0;
    for (auto& l : labels) widest = std::max(widest, singleLineWidth(l, AppType::sans(13, 500), 1));
    return std::ceil(widest + 12 + 20 + 16 + 12);  // margin, padding, check mark room
  };
  struct Case {
    std::vector<std::string> labels;
    std::optional<double> width;
    double expected;
    const char* what;
  };
  const std::vector<Case> cases = {
      {{"a", "bb"}, 60.0, fitted({"a", "bb"}), "fitted to the widest label"},
      {{"a", "bb"}, 300.0, 300, "never narrower than the face"},
      {{"a", longLabel}, 60.0, 360, "fitted width capped at 360"},
      {{"a", longLabel}, 400.0, 400, "the face wins over the cap"},
  };
  for (const Case& c : cases) {
    SelectFixture f(c.labels, "a", c.width);
    f.open();
    ASSERT_EQ(f.t.openMenus().size(), 1u) << c.what;
    auto menus = f.t.openMenus();
    for (auto& r : menus[0].rows) EXPECT_DOUBLE_EQ(r.rect.width(), c.expected) << c.what;
  }
}

TEST(AppSelectField, RemovingTheFocusedOptionMovesFocusOrCloses) {
  SelectFixture f({"one", "two", "three"}, "one");
  f.open();
  f.type('t', 1'000'000us);
  EXPECT_EQ(f.focusedRow(), "two");
  f.options = optionsOf({"one", "three"});
  f.value.notifyListeners();
  f.t.pump();
  f.t.pump();
  EXPECT_EQ(f.focusedRow(), "one");
  f.options.clear();
  f.value.notifyListeners();
  f.t.pump();
  f.t.pump();
  EXPECT_FALSE(f.isOpen());
}

TEST(AppSelectField, EmptyOptionsOpenOnlyWithAnEmptyLabel) {
  SelectFixture f({}, "x");
  f.open();
  EXPECT_FALSE(f.isOpen());
}

}  // namespace
}  // namespace corvane
