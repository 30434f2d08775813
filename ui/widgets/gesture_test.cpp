#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/view_test_support.h"

namespace corvane::ui {
namespace {

using Log = std::vector<std::string>;

using corvane::ui::view_test::box;

// A 200x200 detector in the top left corner.
ViewPtr corner(ViewPtr detector) {
  return make<Align>({.alignment = Alignment::topLeft(), .child = make<SizedBox>({200, 200, detector})});
}

TEST(GestureArena, DecidesBetweenCompetingGestures) {
  enum class Act { tap, doubleTap, tapThenWait, horizontalDrag, longPress, secondaryTap, downThenCancel };
  struct Case {
    const char* name;
    bool tap, doubleTap, horizontal, vertical, longPress, secondary;
    Act act;
    Log expected;
  };
  std::vector<Case> cases = {
      {"lone tap", true, false, false, false, false, false, Act::tap, {"down", "tap"}},
      {"tap waits for a possible second tap", true, true, false, false, false, false, Act::tapThenWait, {"down", "tap"}},
      {"double tap beats tap", true, true, false, false, false, false, Act::doubleTap, {"double"}},
      {"drag beats tap", true, false, true, false, false, false, Act::horizontalDrag, {"hstart", "hupdate", "hend"}},
      {"a drag on the other axis is left alone once the tap gives up", true, false, false, true, false, false,
       Act::horizontalDrag, {"vstart"}},
      {"long press beats tap", true, false, false, false, true, false, Act::longPress, {"down", "cancel", "long"}},
      {"secondary button", true, false, false, false, false, true, Act::secondaryTap, {"secondary"}},
      {"cancel after the press timeout", true, false, false, false, false, false, Act::downThenCancel, {"down", "cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTester t;
    Log log;
    auto add = [&log](const char* s) { return [&log, s](auto&&...) { log.push_back(s); }; };
    GestureDetector::Args a;
    if (c.tap) {
      a.onTapDown = add("down");
      a.onTap = add("tap");
      a.onTapCancel = add("cancel");
    }
    if (c.doubleTap) a.onDoubleTap = add("double");
    if (c.horizontal) {
      a.onHorizontalDragStart = add("hstart");
      a.onHorizontalDragUpdate = add("hupdate");
      a.onHorizontalDragEnd = add("hend");
    }
    if (c.vertical) a.onVerticalDragStart = add("vstart");
    if (c.longPress) a.onLongPress = add("long");
    if (c.secondary) a.onSecondaryTap = add("secondary");
    t.mount(corner(make<GestureDetector>(std::move(a))));
    Offset at{100, 100};
    switch (c.act) {
      case Act::tap: t.tapAt(at); break;
      case Act::doubleTap: t.doubleTapAt(at); t.pump(1s); break;
      case Act::tapThenWait:
        t.tapAt(at);
        EXPECT_EQ(log, Log{}) << "decided before the double-tap timeout";
        t.pump(kDoubleTapTimeout + 10ms);
        break;
      case Act::horizontalDrag: t.drag(at, {90, 0}, 3); break;
      case Act::longPress: t.longPressAt(at); break;
      case Act::secondaryTap: t.tapAt(at, kSecondaryButton); break;
      case Act::downThenCancel:
        t.sendPointer({.kind = PointerEventKind::down, .pointer = 99, .buttons = kPrimaryButton, .position = at});
        t.pump(kPressTimeout + 10ms);
        t.sendPointer({.kind = PointerEventKind::cancel, .pointer = 99, .position = at});
        t.pump();
        break;
    }
    // Updates repeat per move; compare without repeats.
    log.erase(std::unique(log.begin(), log.end()), log.end());
    EXPECT_EQ(log, c.expected);
  }
}

TEST(GestureArena, InnerDetectorWinsAndDragKeepsEveryPixel) {
  ViewTester t;
  Log log;
  double moved = 0;
  t.mount(corner(make<GestureDetector>(
      {.onTap = [&] { log.push_back("outer"); },
       .onPanUpdate = [&](const DragUpdateDetails& d) { moved += d.delta.dx; },
       .child = make<GestureDetector>({.onTap = [&] { log.push_back("inner"); }})})));
  t.tapAt({10, 10});
  EXPECT_EQ(log, Log{"inner"});
  t.drag({10, 10}, {60, 0}, 4);
  EXPECT_DOUBLE_EQ(moved, 60);
  EXPECT_EQ(log, Log{"inner"});
}

TEST(GestureArena, ViewRemovedMidGestureGetsNoMoreEvents) {
  ViewTester t;
  int taps = 0;
  ValueNotifier<bool> shown(true);
  t.mount(make<ListenableBuilder>({.listenable = &shown, .builder = [&](BuildContext&, const ViewPtr&) -> ViewPtr {
    return shown.value() ? corner(make<GestureDetector>({.onTap = [&] { ++taps; }})) : box(1, 1);
  }}));
  t.sendPointer({.kind = PointerEventKind::down, .pointer = 7, .buttons = kPrimaryButton, .position = {5, 5}});
  shown.setValue(false);
  t.pump();
  t.sendPointer({.kind = PointerEventKind::up, .pointer = 7, .buttons = kPrimaryButton, .position = {5, 5}});
  t.pump();
  EXPECT_EQ(taps, 0);
}

TEST(HitTest, BehaviourDecidesWhoIsHit) {
  struct Case {
    const char* name;
    HitTestBehavior front;
    bool frontHasChild;
    bool ignoreFront;
    Log expected;
  };
  std::vector<Case> cases = {
      {"opaque hides what is behind", HitTestBehavior::opaque, false, false, {"front"}},
      {"translucent lets it through", HitTestBehavior::translucent, false, false, {"front", "back"}},
      {"defer without a child is not hit", HitTestBehavior::deferToChild, false, false, {"back"}},
      {"defer with a child is hit", HitTestBehavior::deferToChild, true, false, {"front"}},
      {"ignored pointer", HitTestBehavior::opaque, false, true, {"back"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTester t;
    Log log;
    auto listener = [&](const char* name, HitTestBehavior b, ViewPtr child) {
      return make<Listener>({.onPointerDown = [&log, name](const PointerEvent&) { log.push_back(name); },
                             .behavior = b,
                             .child = child});
    };
    // A child SizedBox alone paints nothing and is not hit; a painted box is.
    ViewPtr frontChild = c.frontHasChild ? make<DecoratedBox>({.decoration = {.color = Color(0xFF000000)}}) : nullptr;
    ViewPtr front = listener("front", c.front, frontChild);
    if (c.ignoreFront) front = make<IgnorePointer>({.child = front});
    t.mount(make<Stack>({.fit = StackFit::expand,
                         .children = {listener("back", HitTestBehavior::opaque, nullptr), front}}));
    t.tapAt({50, 50});
    EXPECT_EQ(log, c.expected);
  }
}

TEST(MouseRegion, EntersOuterFirstAndExitsInnerFirst) {
  ViewTester t;
  Log log;
  auto region = [&](const char* name, MouseCursor cursor, ViewPtr child) {
    return make<MouseRegion>({.onEnter = [&log, name](const PointerEvent&) { log.push_back(std::string("enter ") + name); },
                              .onExit = [&log, name](const PointerEvent&) { log.push_back(std::string("exit ") + name); },
                              .cursor = cursor,
                              .child = child});
  };
  t.mount(corner(region("outer", MouseCursor::basic,
                        make<Row>({.crossAxisAlignment = CrossAxisAlignment::start,
                                   .children = {region("a", MouseCursor::click, box(50, 50)),
                                                region("b", MouseCursor::defer, box(50, 50))}}))));
  struct Step {
    Offset to;
    Log expected;
    MouseCursor cursor;
  };
  std::vector<Step> steps = {
      {{10, 10}, {"enter outer", "enter a"}, MouseCursor::click},
      {{20, 20}, {}, MouseCursor::click},
      {{60, 10}, {"exit a", "enter b"}, MouseCursor::basic},
      {{120, 120}, {"exit b"}, MouseCursor::basic},
      {{300, 300}, {"exit outer"}, MouseCursor::basic},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.to.dx << "," << s.to.dy);
    log.clear();
    t.hover(s.to);
    EXPECT_EQ(log, s.expected);
    EXPECT_EQ(t.cursor(), s.cursor);
    EXPECT_EQ(t.cursorAt(s.to), s.cursor);
  }
}

TEST(MouseRegion, LayoutChangeUnderAStillMouseExits) {
  ViewTester t;
  Log log;
  ValueNotifier<double> width(100);
  t.mount(make<ListenableBuilder>({.listenable = &width, .builder = [&](BuildContext&, const ViewPtr&) -> ViewPtr {
    return corner(make<Align>(
        {.alignment = Alignment::topLeft(),
         .child = make<MouseRegion>({.onEnter = [&](const PointerEvent&) { log.push_back("enter"); },
                                     .onExit = [&](const PointerEvent&) { log.push_back("exit"); },
                                     .child = box(width.value(), 20)})}));
  }}));
  t.hover({80, 10});
  width.setValue(50);
  t.pump();
  EXPECT_EQ(log, (Log{"enter", "exit"}));
}

TEST(TapRegion, GroupsShareInsideAndOthersHearOutside) {
  ViewTester t;
  Log log;
  auto region = [&](const char* name, std::string group, Offset at) {
    return make<Positioned>(
        {.left = at.dx, .top = at.dy, .width = 50.0, .height = 50.0,
         .child = make<TapRegion>({.groupId = std::move(group),
                                   .onTapOutside = [&log, name](const PointerEvent&) { log.push_back(std::string("out ") + name); },
                                   .onTapInside = [&log, name](const PointerEvent&) { log.push_back(std::string("in ") + name); },
                                   .child = make<Listener>({.behavior = HitTestBehavior::opaque})})});
  };
  t.mount(make<Stack>({.children = {region("menu", "m", {0, 0}), region("button", "m", {100, 0}),
                                    region("other", "", {200, 0})}}));
  struct Case {
    Offset at;
    Log expected;
  };
  std::vector<Case> cases = {
      {{10, 10}, {"in menu", "in button", "out other"}},
      {{110, 10}, {"in menu", "in button", "out other"}},
      {{210, 10}, {"out menu", "out button", "in other"}},
      {{10, 300}, {"out menu", "out button", "out other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.dx << "," << c.at.dy);
    log.clear();
    t.tapAt(c.at);
    EXPECT_EQ(log, c.expected);
  }
}

}  // namespace
}  // namespace corvane::ui
