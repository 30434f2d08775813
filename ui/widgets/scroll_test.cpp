#include <gtest/gtest.h>

#include <set>

#include "ui/testing/view_tester.h"
#include "ui/widgets/scroll_view.h"

namespace corvane::ui {
namespace {

ViewPtr row(int i, double h = 20) { return make<SizedBox>({.height = h, .child = text("row " + std::to_string(i), {.fontSize = 10})}); }

std::set<int> builtRows(ViewTester& t) {
  std::set<int> out;
  for (const std::string& s : t.texts())
    if (s.rfind("row ", 0) == 0) out.insert(std::stoi(s.substr(4)));
  return out;
}

TEST(LazyList, BuildsOnlyWhatIsInSightPlusTheCache) {
  struct Case {
    double jump;
    int first, last;
  };
  std::vector<Case> cases = {
      {0, 0, 34},         // 600 px of viewport + 100 px of cache, 20 px rows
      {2000, 95, 134},    // 100 px of cache before as well
      {1e9, 9965, 9999},  // clamped to the end
  };
  ViewTester t({800, 600});
  ScrollController controller;
  t.mount(make<ListView>({.itemCount = 10000, .itemBuilder = [](BuildContext&, int i) { return row(i); },
                          .scroll = {.controller = &controller}, .cacheExtent = 100}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jump);
    controller.jumpTo(c.jump);
    t.pump();
    std::set<int> built = builtRows(t);
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(*built.begin(), c.first);
    EXPECT_EQ(*built.rbegin(), c.last);
    EXPECT_EQ(int(built.size()), c.last - c.first + 1);
  }
  EXPECT_EQ(controller.position().maxScrollExtent(), 10000 * 20 - 600);
  EXPECT_TRUE(t.diagnostics().empty());
}

class Counter final : public StatefulView {
 public:
  explicit Counter(Key k) : StatefulView(std::move(k)) {}
  std::unique_ptr<State> createState() const override;
};
class CounterState final : public ViewState<Counter> {
 public:
  int taps = 0;
  ViewPtr build(BuildContext&) override { return make<SizedBox>({.height = 20}); }
};
std::unique_ptr<State> Counter::createState() const { return std::make_unique<CounterState>(); }

TEST(LazyList, KeepAliveKeepsStateOutOfSight) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept alive" : "not kept");
    ViewTester t({800, 600});
    ScrollController controller;
    t.mount(make<ListView>({.itemCount = 1000,
                            .itemBuilder = [](BuildContext&, int i) -> ViewPtr {
                              return i == 0 ? std::make_shared<Counter>(Key("c")) : row(i);
                            },
                            .scroll = {.controller = &controller},
                            .keepAlive = [keep](int i) { return keep && i == 0; }}));
    t.stateOf<CounterState>(t.one(t.byKey(Key("c")))).taps = 5;
    controller.jumpTo(5000);
    t.pump();
    EXPECT_EQ(t.byKey(Key("c")).size(), keep ? 1u : 0u);
    controller.jumpTo(0);
    t.pump();
    EXPECT_EQ(t.stateOf<CounterState>(t.one(t.byKey(Key("c")))).taps, keep ? 5 : 0);
  }
}

TEST(LazyList, ReverseStartsAtTheBottom) {
  ViewTester t({800, 600});
  t.mount(make<ListView>({.itemCount = 100, .itemBuilder = [](BuildContext&, int i) { return row(i); },
                          .scroll = {.reverse = true}}));
  EXPECT_EQ(t.rectOf(t.one(t.byText("row 0"))).top, 580);
  EXPECT_EQ(t.rectOf(t.one(t.byText("row 1"))).top, 560);
  t.drag({400, 300}, {0, 100});
  EXPECT_EQ(t.rectOf(t.one(t.byText("row 0"))).top, 680) << "dragging down shows older rows above";
}

TEST(SingleChildScroll, ReverseShowsTheEndFirstAndDragsDownToTheStart) {
  ViewTester t({800, 600});
  std::vector<ViewPtr> rows;
  for (int i = 0; i < 50; ++i) rows.push_back(row(i));  // 20 px each: 1,000 px of content
  int taps = 0;
  rows[49] = make<GestureDetector>({.onTap = [&taps] { ++taps; }, .behavior = HitTestBehavior::opaque, .child = row(49)});
  t.mount(make<SingleChildScrollView>({.scroll = {.reverse = true},
                                       .child = make<Column>({.children = rows})}));
  EXPECT_EQ(t.rectOf(t.one(t.byText("row 49"))).top, 580) << "the content's end sits at the bottom";
  EXPECT_EQ(t.rectOf(t.one(t.byText("row 0"))).top, -400);
  t.tapAt({400, 590});
  EXPECT_EQ(taps, 1) << "taps reach the row where it is painted";
  t.drag({400, 300}, {0, 100});
  EXPECT_EQ(t.rectOf(t.one(t.byText("row 0"))).top, -300) << "dragging down brings the start into view";
  t.tapAt({400, 590});
  EXPECT_EQ(taps, 1) << "row 49 has moved down out of the view";
}

TEST(ScrollNotifications, TellDragsFromCodeAndCountDepth) {
  ViewTester t({400, 400});
  std::vector<std::string> log;
  ScrollController outer, inner;
  t.mount(make<ScrollNotificationListener>(
      {.onNotification =
           [&](const ScrollNotification& n) {
             const char* kind = n.kind == ScrollNotificationKind::start ? "start" : n.kind == ScrollNotificationKind::end ? "end" : "update";
             log.push_back(std::string(kind) + (n.userDrag ? " drag" : " code") + " depth " + std::to_string(n.depth));
             return false;
           },
       .child = make<ListView>(
           {.itemCount = 50,
            .itemBuilder = [&](BuildContext&, int i) -> ViewPtr {
              if (i != 0) return row(i, 100);
              return make<SizedBox>({.height = 100, .child = make<ListView>({.itemCount = 50,
                                                                               .itemBuilder = [](BuildContext&, int j) {
                                                                                 return make<SizedBox>({.width = 100, .child = row(j)});
                                                                               },
                                                                               .scroll = {.scrollDirection = Axis::horizontal,
                                                                                          .controller = &inner}})});
            },
            .scroll = {.controller = &outer}})}));
  t.drag({200, 250}, {0, -100}, 4);
  EXPECT_EQ(log.front(), "start drag depth 0");
  EXPECT_EQ(log.back(), "end drag depth 0");
  EXPECT_EQ(outer.offset(), 100) << "every pixel of the drag, slop included";
  log.clear();
  outer.jumpTo(0);
  t.pump();
  t.drag({300, 50}, {-100, 0}, 4);
  EXPECT_EQ(inner.offset(), 100);
  EXPECT_EQ(outer.offset(), 0);
  EXPECT_EQ(log.back(), "end drag depth 1");
  log.clear();
  inner.jumpTo(10);
  EXPECT_EQ(log, (std::vector<std::string>{"start code depth 1", "update code depth 1", "end code depth 1"}));
}

TEST(Scrolling, WheelGoesToTheDeepestViewThatCanMove) {
  ViewTester t({400, 400});
  ScrollController outer, inner;
  t.mount(make<SingleChildScrollView>(
      {.scroll = {.controller = &outer},
       .child = make<Column>({.children = {
           make<SizedBox>({.height = 200, .child = make<SingleChildScrollView>(
                                              {.scroll = {.controller = &inner},
                                               .child = make<SizedBox>({.height = 300})})}),
           make<SizedBox>({.height = 1000})}})}));
  t.wheel({100, 100}, {0, 60});
  EXPECT_EQ(inner.offset(), 60);
  EXPECT_EQ(outer.offset(), 0);
  t.wheel({100, 100}, {0, 60});
  EXPECT_EQ(inner.offset(), 100) << "clamped at its end";
  t.wheel({100, 100}, {0, 60});
  EXPECT_EQ(outer.offset(), 60) << "the inner view is at its end; the outer one moves";
}

TEST(Scrolling, EnsureVisibleAlignsTheView) {
  struct Case {
    double alignment;
    double pixels;
  };
  std::vector<Case> cases = {{0, 800}, {0.5, 620}, {1, 440}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    ViewTester t({400, 400});
    ScrollController controller;
    std::vector<ViewPtr> rows;
    for (int i = 0; i < 50; ++i) rows.push_back(make<SizedBox>({.height = 40, .child = text("row " + std::to_string(i))}));
    t.mount(make<SingleChildScrollView>({.scroll = {.controller = &controller}, .child = make<Column>({.children = rows})}));
    ensureVisible(t.one(t.byText("row 20")), c.alignment);
    t.pump();
    EXPECT_EQ(controller.offset(), c.pixels);
    EXPECT_EQ(t.rectOf(t.one(t.byText("row 20"))).top, 800 - c.pixels);
  }
}

TEST(Scrolling, EnsureVisibleInAReversedList) {
  struct Case {
    double alignment;
    double pixels, top;
  };
  std::vector<Case> cases = {{0, 800, 360}, {0.5, 620, 180}, {1, 440, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    ViewTester t({400, 400});
    ScrollController controller;
    t.mount(make<ListView>({.itemCount = 50, .itemBuilder = [](BuildContext&, int i) { return row(i, 40); },
                            .scroll = {.reverse = true, .controller = &controller}}));
    controller.jumpTo(700);
    t.pump();
    ensureVisible(t.one(t.byText("row 20")), c.alignment);
    t.pump();
    EXPECT_EQ(controller.offset(), c.pixels);
    EXPECT_EQ(t.rectOf(t.one(t.byText("row 20"))).top, c.top);
  }
}

TEST(ScrollPosition, ShrinkingContentClampsQuietly) {
  ViewTester t({400, 400});
  ScrollController controller;
  ValueNotifier<int> count(100);
  t.mount(make<ListenableBuilder>({.listenable = &count, .builder = [&](BuildContext&, const ViewPtr&) -> ViewPtr {
    return make<ListView>({.itemCount = count.value(), .itemBuilder = [](BuildContext&, int i) { return row(i); },
                           .scroll = {.controller = &controller}});
  }}));
  controller.jumpTo(1500);
  t.pump();
  count.setValue(30);
  t.pump();
  EXPECT_EQ(controller.offset(), 30 * 20 - 400);
  EXPECT_EQ(*builtRows(t).rbegin(), 29);
}

}  // namespace
}  // namespace corvane::ui

namespace corvane::ui {
namespace {

// A transcript around a split: an "earlier" row, older rows growing up
// from the centre, newer rows growing down from it.
struct Transcript {
  int older = 0, newer = 0;
  ValueNotifier<int> version{0};
  ScrollController scroll;
  bool reverse = false;
  bool varied = false;  // older rows of three heights
  void set(int o, int n) {
    older = o;
    newer = n;
    version.setValue(version.value() + 1);
  }
  ViewPtr view() {
    return make<ListenableBuilder>({.listenable = &version, .builder = [this](BuildContext&, const ViewPtr&) -> ViewPtr {
      auto oldRow = [this](BuildContext&, int k) {
        return make<SizedBox>({.height = varied ? 20.0 + (k % 3) * 15 : 20.0, .child = text("old " + std::to_string(k))});
      };
      auto newRow = [](BuildContext&, int k) { return make<SizedBox>({.height = 20, .child = text("new " + std::to_string(k))}); };
      return make<CustomScrollView>(
          {.slivers = {make<SliverLayoutBuilder>({.builder = [](BuildContext&, const SliverConstraints& c) {
                         // Within the cache range: the row a page load would show its progress in.
                         return make<SizedBox>({.height = 40, .child = text(c.remainingCacheExtent() > 0 ? "earlier" : "earlier (far)")});
                       }}),
                       make<SliverList>({.itemCount = older, .itemBuilder = oldRow}),
                       make<SliverPadding>({.padding = EdgeInsets::only(0, 0, 0, 8),
                                            .sliver = make<SliverList>({.itemCount = newer, .itemBuilder = newRow}),
                                            .key = Key("centre")})},
           .center = Key("centre"),
           .scroll = {.reverse = reverse, .controller = &scroll}});
    }});
  }
};

double topOf(ViewTester& t, const std::string& s) { return t.rectOf(t.one(t.byText(s))).top; }

TEST(CentredScrollView, OffsetZeroIsTheCentreAndTheExtentsCoverBothSides) {
  ViewTester t({400, 400});
  Transcript tr;
  tr.set(30, 30);
  t.mount(tr.view());
  EXPECT_EQ(topOf(t, "new 0"), 0);
  EXPECT_EQ(tr.scroll.position().minScrollExtent(), -(30 * 20 + 40));
  EXPECT_EQ(tr.scroll.position().maxScrollExtent(), 30 * 20 + 8 - 400);
  EXPECT_EQ(t.byText("earlier (far)").size(), 1u) << "640 px above, beyond the 250 px cache";
  tr.scroll.jumpTo(-100);
  t.pump();
  EXPECT_EQ(topOf(t, "old 0"), 80) << "the nearest older row sits right above the centre";
  EXPECT_EQ(topOf(t, "old 1"), 60);
  EXPECT_EQ(topOf(t, "new 0"), 100);
  EXPECT_EQ(sliverLayoutOffset(t.one(t.byText("old 3"))), 60) << "counted up from the centre";
  EXPECT_EQ(sliverLayoutOffset(t.one(t.byText("new 2"))), 40);
  tr.scroll.jumpTo(-400);
  t.pump();
  EXPECT_EQ(t.byText("earlier").size(), 1u);
  tr.scroll.jumpTo(-1e9);
  t.pump();
  EXPECT_EQ(topOf(t, "earlier"), 0) << "the first sliver lies above all older rows";
  EXPECT_EQ(topOf(t, "old 29"), 40);
  EXPECT_TRUE(t.diagnostics().empty());
}

TEST(CentredScrollView, AddingRowsOnEitherSideMovesNothingOnScreen) {
  struct Case {
    const char* name;
    double at;  // scroll offset while rows arrive
    int addOlder, addNewer;
    const char* watched;
    bool varied = false;
  };
  std::vector<Case> cases = {
      {"older page above the reader", -100, 50, 0, "old 3"},
      {"newer rows below the reader", -100, 0, 50, "new 2"},
      {"both at once", -100, 50, 50, "old 0"},
      {"older page while at the centre", 0, 50, 0, "new 0"},
      {"reversed: older page", -100, 50, 0, "old 3"},
      // Rows between the centre and the reader were measured on the way up and are no longer built.
      {"older page far up among rows of mixed heights", -1500, 50, 0, "old 50", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTester t({400, 400});
    Transcript tr;
    tr.reverse = std::string(c.name).rfind("reversed", 0) == 0;
    tr.varied = c.varied;
    tr.set(c.varied ? 100 : 20, 20);
    t.mount(tr.view());
    for (double y = 0; y > c.at; y -= 200) {
      tr.scroll.jumpTo(y);
      t.pump();
    }
    tr.scroll.jumpTo(c.at);
    t.pump();
    double before = topOf(t, c.watched);
    double minBefore = tr.scroll.position().minScrollExtent();
    tr.set(tr.older + c.addOlder, tr.newer + c.addNewer);
    t.pump();
    EXPECT_EQ(tr.scroll.offset(), c.at);
    EXPECT_EQ(topOf(t, c.watched), before);
    // Rows not built yet count with the mean length.
    if (!c.varied) EXPECT_EQ(tr.scroll.position().minScrollExtent(), minBefore - c.addOlder * 20);
    else EXPECT_LT(tr.scroll.position().minScrollExtent(), minBefore);
  }
}

TEST(CentredScrollView, ReversedGrowsNewerRowsUpFromTheBottom) {
  ViewTester t({400, 400});
  Transcript tr;
  tr.reverse = true;
  tr.set(10, 10);
  t.mount(tr.view());
  // The bottom padding now comes before the first newer row.
  EXPECT_EQ(topOf(t, "new 0"), 400 - 8 - 20);
  EXPECT_EQ(topOf(t, "new 1"), 400 - 8 - 40);
  tr.scroll.jumpTo(-100);
  t.pump();
  EXPECT_EQ(topOf(t, "old 0"), 300) << "older rows lie below the centre";
  EXPECT_EQ(topOf(t, "new 0"), 272);
}

TEST(CentredScrollView, AMissingCentreKeyIsABuildError) {
  ViewTester t({400, 400});
  t.mount(make<CustomScrollView>({.slivers = {make<SliverList>({.itemCount = 3, .itemBuilder = [](BuildContext&, int i) {
                                                 return row(i);
                                               }})},
                                  .center = Key("nowhere")}));
  ASSERT_EQ(t.buildFailures().size(), 1u);
  EXPECT_NE(t.buildFailures().front().message.find("centre key"), std::string::npos);
}

TEST(CentredScrollView, DraggingReachesRowsBeforeTheCentre) {
  ViewTester t({400, 400});
  Transcript tr;
  tr.set(10, 30);
  t.mount(tr.view());
  t.drag({200, 200}, {0, 100});
  EXPECT_EQ(tr.scroll.offset(), -100);
  EXPECT_EQ(topOf(t, "old 0"), 80);
}

// Offsets are sampled at frames on the fake clock: the ticker starts at the first frame after the call.
TEST(AnimatedScroll, FollowsTheCurveOnTheFrameClock) {
  struct Case {
    CurvePtr curve;
    double atHalf;
  };
  std::vector<Case> cases = {{Curves::linear(), 150}, {Curves::easeOut(), 300 * Curves::easeOut()->transform(0.5)}};
  for (const Case& c : cases) {
    ViewTester t({400, 400});
    ScrollController controller;
    std::vector<std::string> log;
    t.mount(make<ScrollNotificationListener>(
        {.onNotification =
             [&](const ScrollNotification& n) {
               log.push_back(n.kind == ScrollNotificationKind::start ? "start" : n.kind == ScrollNotificationKind::end ? "end" : "update");
               return false;
             },
         .child = make<ListView>({.itemCount = 100, .itemBuilder = [](BuildContext&, int i) { return row(i); },
                                  .scroll = {.controller = &controller}})}));
    Future<void> done = controller.animateTo(300, 200ms, c.curve);
    EXPECT_TRUE(controller.position().isScrollingNotifier().value());
    t.pump();
    EXPECT_EQ(controller.offset(), 0);
    t.pump(100ms);
    EXPECT_NEAR(controller.offset(), c.atHalf, 1e-9);
    EXPECT_FALSE(done.isComplete());
    t.pump(100ms);
    EXPECT_EQ(controller.offset(), 300);
    EXPECT_TRUE(done.isComplete());
    EXPECT_FALSE(controller.position().isScrollingNotifier().value());
    EXPECT_EQ(log.front(), "start");
    EXPECT_EQ(log.back(), "end");
    EXPECT_EQ(std::count(log.begin(), log.end(), "start"), 1);
    EXPECT_FALSE(t.binding().hasScheduledFrame()) << "the ticker stopped";
  }
}

TEST(AnimatedScroll, ADragOrAJumpStopsIt) {
  for (bool drag : {true, false}) {
    SCOPED_TRACE(drag ? "drag" : "jump");
    ViewTester t({400, 400});
    ScrollController controller;
    t.mount(make<ListView>({.itemCount = 100, .itemBuilder = [](BuildContext&, int i) { return row(i); },
                            .scroll = {.controller = &controller}}));
    Future<void> done = controller.animateTo(1000, 1s);
    t.pump();
    t.pump(100ms);
    EXPECT_EQ(controller.offset(), 100);
    if (drag) t.drag({200, 200}, {0, -50});
    else controller.jumpTo(20);
    EXPECT_TRUE(done.isComplete());
    double stopped = controller.offset();
    EXPECT_EQ(stopped, drag ? 150 : 20);
    t.pump(500ms);
    t.pump(500ms);
    EXPECT_EQ(controller.offset(), stopped);
  }
}

TEST(AnimatedScroll, ZeroDurationJumpsAtOnce) {
  ViewTester t({400, 400});
  ScrollController controller;
  t.mount(make<ListView>({.itemCount = 100, .itemBuilder = [](BuildContext&, int i) { return row(i); },
                          .scroll = {.controller = &controller}}));
  Future<void> done = controller.animateTo(250, Duration::zero(), Curves::easeOut());
  EXPECT_TRUE(done.isComplete());
  EXPECT_EQ(controller.offset(), 250);
  EXPECT_FALSE(t.binding().hasScheduledFrame() && controller.position().isAnimating());
}

TEST(Scrolling, HorizontalInsideVertical) {
  struct Case {
    const char* name;
    Offset at, wheel, drag;
    double outer, inner;
  };
  std::vector<Case> cases = {
      {"vertical wheel over the inner row moves the outer list", {300, 50}, {0, 60}, {}, 60, 0},
      {"horizontal wheel over the inner row moves it", {300, 50}, {60, 0}, {}, 0, 60},
      {"horizontal wheel elsewhere moves nothing", {300, 250}, {60, 0}, {}, 0, 0},
      {"horizontal drag over the inner row moves it", {300, 50}, {}, {-80, 0}, 0, 80},
      {"vertical drag over the inner row moves the outer list", {300, 50}, {}, {0, -80}, 80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTester t({400, 400});
    ScrollController outer, inner;
    t.mount(make<ListView>(
        {.itemCount = 50,
         .itemBuilder = [&](BuildContext&, int i) -> ViewPtr {
           if (i != 0) return row(i, 100);
           return make<SizedBox>({.height = 100, .child = make<ListView>({.itemCount = 50,
                                                                            .itemBuilder = [](BuildContext&, int j) {
                                                                              return make<SizedBox>({.width = 100, .child = row(j)});
                                                                            },
                                                                            .scroll = {.scrollDirection = Axis::horizontal,
                                                                                       .controller = &inner}})});
         },
         .scroll = {.controller = &outer}}));
    if (c.wheel != Offset{}) t.wheel(c.at, c.wheel);
    else t.drag(c.at, c.drag, 4);
    EXPECT_EQ(outer.offset(), c.outer);
    EXPECT_EQ(inner.offset(), c.inner);
  }
}

}  // namespace
}  // namespace corvane::ui
