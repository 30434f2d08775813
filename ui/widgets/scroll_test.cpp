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
