#include "ui/widgets/scrollbar.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/scroll_view.h"

namespace corvane::ui {
namespace {

TEST(ScrollbarThumb, FollowsThePositionAlongTheTrack) {
  struct Case {
    const char* name;
    bool reverse;
    double min, max, pixels;
    std::optional<ScrollbarThumb> thumb;  // on a 100 px track, viewport 100
  };
  std::vector<Case> cases = {
      {"at the start", false, 0, 300, 0, ScrollbarThumb{0, 25}},
      {"half way", false, 0, 300, 150, ScrollbarThumb{37.5, 25}},
      {"at the end", false, 0, 300, 300, ScrollbarThumb{75, 25}},
      {"reversed starts at the bottom", true, 0, 300, 0, ScrollbarThumb{75, 25}},
      {"centred: the minimum is the top", false, -200, 100, -200, ScrollbarThumb{0, 25}},
      {"centred: offset 0", false, -200, 100, 0, ScrollbarThumb{50, 25}},
      {"long content keeps the minimum length", false, 0, 100000, 0, ScrollbarThumb{0, 18}},
      {"nothing to scroll", false, 0, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollPosition p(Axis::vertical, c.reverse, c.pixels);
    p.applyViewportDimension(100);
    p.applyContentDimensions(c.min, c.max);
    std::optional<ScrollbarThumb> got = ScrollbarThumb::of(p, 100, 18);
    ASSERT_EQ(got.has_value(), c.thumb.has_value());
    if (!got) continue;
    EXPECT_DOUBLE_EQ(got->offset, c.thumb->offset);
    EXPECT_DOUBLE_EQ(got->length, c.thumb->length);
  }
}

constexpr Color kIdle(0xFF000001), kHover(0xFF000002), kDrag(0xFF000003);

ScrollbarThemeData theme(bool always) {
  ScrollbarThemeData t;
  t.thumbVisibility = always;
  t.thickness = 3;
  t.radius = 1.5;
  t.crossAxisMargin = 1;
  t.thumbColor = kIdle;
  t.thumbHoverColor = kHover;
  t.thumbDragColor = kDrag;
  return t;
}

// The thumb as painted: its window rectangle and colour, if drawn.
std::optional<std::pair<Rect, Color>> thumb(ViewTester& t) {
  for (const PaintOp& op : t.drawOps()) {
    if (op.kind != PaintOp::Kind::rrect) continue;
    Color c = op.paint.color;
    if (c == kIdle || c == kHover || c == kDrag) return std::pair(op.transform.applyRect(op.rrect.rect), c);
  }
  return std::nullopt;
}

struct Page {
  ScrollController controller;
  ViewPtr view(bool always) {
    return make<ScrollbarTheme>(
        {.data = theme(always),
         .child = make<Scrollbar>({.controller = &controller,
                                   .child = make<SingleChildScrollView>(
                                       {.scroll = {.controller = &controller}, .child = make<SizedBox>({.height = 1000})})})});
  }
};

TEST(Scrollbar, AlwaysVisibleThumbSitsAtTheEdgeAndFollowsTheOffset) {
  ViewTester t({400, 400});
  Page page;
  t.mount(page.view(true));
  t.pump();
  auto th = thumb(t);
  ASSERT_TRUE(th);
  EXPECT_EQ(th->first, Rect::fromLTWH(400 - 1 - 3, 0, 3, 160)) << "400 of 1000 px in sight";
  EXPECT_EQ(th->second, kIdle);
  page.controller.jumpTo(600);
  t.pump();
  EXPECT_EQ(thumb(t)->first.top, 240);
}

TEST(Scrollbar, HoveringTheTrackAndDraggingTheThumb) {
  ViewTester t({400, 400});
  Page page;
  t.mount(page.view(true));
  t.pump();
  t.hover({398, 300});
  EXPECT_EQ(thumb(t)->second, kHover) << "the pointer is over the track, below the thumb";
  t.hover({200, 300});
  EXPECT_EQ(thumb(t)->second, kIdle);
  // The thumb moves with the pointer: 240 px of room stand for 600 px of content.
  t.drag({398, 50}, {0, 30});
  EXPECT_EQ(page.controller.offset(), 75);
  t.drag({398, 300}, {0, 30});
  EXPECT_EQ(page.controller.offset(), 75) << "a drag that starts beside the thumb does nothing";
}

TEST(Scrollbar, ColourWhileDragging) {
  ViewTester t({400, 400});
  Page page;
  t.mount(page.view(true));
  t.pump();
  t.sendPointer({.kind = PointerEventKind::down, .pointer = 7, .buttons = kPrimaryButton, .position = {398, 50}});
  t.pump(16ms);
  t.sendPointer({.kind = PointerEventKind::move, .pointer = 7, .buttons = kPrimaryButton, .position = {398, 80}});
  t.pump();
  EXPECT_EQ(thumb(t)->second, kDrag);
  EXPECT_TRUE(page.controller.position().isDragging());
  t.sendPointer({.kind = PointerEventKind::up, .pointer = 7, .buttons = kPrimaryButton, .position = {398, 80}});
  t.pump();
  EXPECT_FALSE(page.controller.position().isDragging());
}

TEST(Scrollbar, ThumbShowsWhileScrollingThenGoes) {
  ViewTester t({400, 400});
  Page page;
  t.mount(page.view(false));
  t.pump();
  EXPECT_FALSE(thumb(t));
  t.wheel({200, 200}, {0, 100});
  t.pump();
  ASSERT_TRUE(thumb(t));
  t.pump(500ms);
  EXPECT_TRUE(thumb(t));
  t.pump(200ms);
  EXPECT_FALSE(thumb(t));
}

TEST(Scrollbar, ScrollConfigurationGivesScrollViewsTheirOwn) {
  for (bool scrollbars : {true, false}) {
    SCOPED_TRACE(scrollbars);
    ViewTester t({400, 400});
    ScrollController controller;
    t.mount(make<ScrollbarTheme>(
        {.data = theme(true),
         .child = make<ScrollConfiguration>(
             {.behavior = {.scrollbars = scrollbars},
              .child = make<ListView>({.itemCount = 100,
                                       .itemBuilder = [](BuildContext&, int) { return make<SizedBox>({.height = 40}); },
                                       .scroll = {.controller = &controller}})})}));
    t.pump();
    EXPECT_EQ(thumb(t).has_value(), scrollbars);
    t.drag({200, 200}, {0, -100});
    EXPECT_EQ(controller.offset(), 100) << "the list still scrolls under its scrollbar";
  }
}

}  // namespace
}  // namespace corvane::ui

namespace corvane::ui {
namespace {

// Another listener keeps the controller's alive flag itself alive; the
// views must still see that the controller is gone.
TEST(Scrollbar, ControllerGoneBeforeTheViews) {
  ViewTester t({400, 400});
  auto controller = std::make_unique<ScrollController>();
  t.mount(make<Scrollbar>({.controller = controller.get(),
                           .thumbVisibility = true,
                           .child = make<ListView>({.itemCount = 100,
                                                    .itemBuilder = [](BuildContext&, int) { return make<SizedBox>({.height = 40}); },
                                                    .scroll = {.controller = controller.get()}})}));
  t.pump();
  controller.reset();
  t.mount(make<SizedBox>({}));
  EXPECT_TRUE(t.buildFailures().empty());
}

}  // namespace
}  // namespace corvane::ui
