#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"

namespace corvane::ui {
namespace {

TEST(Overlay, EntriesComeAndGoAboveTheChild) {
  ViewTester t({400, 400});
  BuildContext* ctx = nullptr;
  t.mount(make<Overlay>({.child = make<Builder>({.builder = [&](BuildContext& c) -> ViewPtr {
    ctx = &c;
    return text("app");
  }})}));
  int label = 1;
  auto entry = std::make_shared<OverlayEntry>([&](BuildContext&) { return make<Center>({.child = text("entry " + std::to_string(label))}); });
  Overlay::of(*ctx).insert(entry);
  t.pump();
  EXPECT_EQ(t.byText("entry 1").size(), 1u);
  label = 2;
  entry->markNeedsBuild();
  t.pump();
  EXPECT_EQ(t.byText("entry 2").size(), 1u);
  entry->remove();
  t.pump();
  EXPECT_TRUE(t.byText("entry 2").empty());
  EXPECT_EQ(t.byText("app").size(), 1u);
}

TEST(Tooltip, ShowsAfterTheWaitAndHidesOnExit) {
  struct Case {
    const char* name;
    Duration rest;
    bool shown;
  };
  std::vector<Case> cases = {{"short rest", 400ms, false}, {"long enough", 500ms, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTester t({400, 400});
    t.mount(make<Overlay>({.child = make<Align>({.alignment = Alignment::topLeft(),
                                                 .child = make<Tooltip>({.message = "Copy the text",
                                                                         .excludeFromSemantics = true,
                                                                         .child = make<SizedBox>({50, 20})})})}));
    t.hover({10, 10});
    t.pump(c.rest);
    EXPECT_EQ(t.visibleTooltips(), c.shown ? std::vector<std::string>{"Copy the text"} : std::vector<std::string>{});
    t.hover({300, 300});
    EXPECT_TRUE(t.visibleTooltips().empty());
  }
}

}  // namespace
}  // namespace corvane::ui
