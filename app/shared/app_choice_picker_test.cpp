#include "app/shared/app_choice_picker.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;

struct PickerFixture {
  ViewTester t{{900, 300}};
  ValueNotifier<std::string> value;
  std::vector<std::string> labels;
  std::vector<std::string> pinned;

  PickerFixture(std::vector<std::string> l, std::string initial, std::vector<std::string> p = {})
      : value(std::move(initial)), labels(std::move(l)), pinned(std::move(p)) {
    t.mount(make<Navigator>({.home = make<Align>(
                                 {.alignment = Alignment::topLeft(),
                                  .child = make<ListenableBuilder>({.listenable = &value, .builder = [this](BuildContext&, const ViewPtr&) -> ViewPtr {
                                    std::vector<SelectOption<std::string>> options;
                                    for (auto& l : labels) options.push_back({l, l});
                                    return make<AppChoicePicker<std::string>>(
                                        {.value = value.value(),
                                         .options = options,
                                         .onChanged = [this](const std::string& v) { value.setValue(v); },
                                         .keyFor = [](const std::string& v) { return Key("tile-" + v); },
                                         .overflowLabel = "More machines",
                                         .overflowKey = Key("more"),
                                         .pinned = pinned,
                                         .tileSize = {150, 40}});
                                  }})})}));
  }
  std::vector<std::string> tileOrder() {
    std::vector<std::string> out;
    for (auto& l : labels)
      if (!t.byKey(Key("tile-" + l)).empty()) out.push_back(l);
    return out;
  }
  void pickFromOverflow(const std::string& label) {
    t.tap(t.one(t.byText("More machines", true).empty() ? t.byKey(Key("more")) : t.byText("More machines")));
    t.pump();
    t.pump();
    auto menus = t.openMenus();
    for (auto& r : menus[0].rows)
      if (r.label.rfind(label, 0) == 0) t.tapAt(r.rect.center());
    t.pump();
    t.pump();
  }
};

TEST(AppChoicePicker, ThreeOrFewerHaveNoOverflow) {
  PickerFixture f({"a", "b", "c"}, "a");
  EXPECT_TRUE(f.t.byText("More machines").empty());
  EXPECT_EQ(f.tileOrder(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(AppChoicePicker, PinnedComeFirstAndUnknownPinsAddNothing) {
  PickerFixture f({"a", "b", "c", "d", "e"}, "a", {"e", "zz", "d"});
  EXPECT_TRUE(f.t.byKey(Key("tile-a")).size() == 1);
  EXPECT_TRUE(f.t.byKey(Key("tile-e")).size() == 1);
  EXPECT_TRUE(f.t.byKey(Key("tile-d")).size() == 1);
  EXPECT_TRUE(f.t.byKey(Key("tile-b")).empty()) << "b moved into the overflow";
}

TEST(AppChoicePicker, TheOverflowRemembersItsLastChoice) {
  PickerFixture f({"a", "b", "c", "d", "e"}, "a");
  f.pickFromOverflow("e");
  EXPECT_EQ(f.value.value(), "e");
  EXPECT_EQ(f.t.byText("More machines").size(), 0u);
  EXPECT_EQ(f.t.textsUnder(f.t.one(f.t.byKey(Key("more")))).front(), ">") << "selected";
  f.t.tap(f.t.one(f.t.byKey(Key("tile-b"))));
  f.t.pump();
  EXPECT_EQ(f.value.value(), "b");
  std::vector<std::string> overflow = f.t.textsUnder(f.t.one(f.t.byKey(Key("more"))));
  EXPECT_EQ(overflow[0], " ") << "no longer selected";
  EXPECT_EQ(overflow[1], "e") << "still shows the remembered machine";
  f.labels = {"a", "b", "c", "d"};
  f.value.notifyListeners();
  f.t.pump();
  EXPECT_EQ(f.t.byText("More machines").size(), 1u) << "the remembered option is gone";
}

}  // namespace
}  // namespace corvane
