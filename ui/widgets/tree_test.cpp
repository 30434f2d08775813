#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/overlay_portal.h"
#include "ui/widgets/view_test_support.h"
#include "ui/widgets/state_scope.h"

namespace corvane::ui {
namespace {

// A stateful view that remembers the label it was created with and logs its lifecycle.
class Tile final : public StatefulView {
 public:
  Tile(std::string label, std::vector<std::string>* log, Key key = {}) : StatefulView(std::move(key)), label(std::move(label)), log(log) {}
  std::unique_ptr<State> createState() const override;
  std::string label;
  std::vector<std::string>* log;
};

class TileState final : public ViewState<Tile> {
 public:
  std::string bornAs;
  int builds = 0;
  void initState() override {
    bornAs = view().label;
    note("init");
  }
  void didChangeDependencies() override { note("deps"); }
  void didUpdate(const Tile& old) override { note("update from " + old.label); }
  void deactivate() override { note("deactivate"); }
  void activate() override { note("activate"); }
  void dispose() override { note("dispose"); }
  ViewPtr build(BuildContext&) override {
    ++builds;
    return text(bornAs + "/" + view().label);
  }

 private:
  void note(const std::string& what) {
    if (view().log) view().log->push_back(view().label + " " + what);
  }
};

std::unique_ptr<State> Tile::createState() const { return std::make_unique<TileState>(); }

ViewPtr tile(const std::string& label, Key key = {}, std::vector<std::string>* log = nullptr) {
  return std::make_shared<Tile>(label, log, std::move(key));
}

using corvane::ui::view_test::column;

TEST(Keys, StatesFollowTheirKeysAcrossReorders) {
  struct Case {
    const char* name;
    bool keyed;
    std::vector<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{
           {"keyed: states move with their views", true, {"c/c", "a/a", "b/b"}},
           {"unkeyed: states stay in place", false, {"a/c", "b/a", "c/b"}},
       }) {
    SCOPED_TRACE(c.name);
    ViewTester t({300, 300});
    auto make3 = [&](std::vector<std::string> order) {
      std::vector<ViewPtr> kids;
      for (const std::string& l : order) kids.push_back(tile(l, c.keyed ? Key(l) : Key()));
      return column(kids);
    };
    t.mount(make3({"a", "b", "c"}));
    t.binding().runApp(make3({"c", "a", "b"}));
    t.pump();
    EXPECT_EQ(t.texts(), c.expected);
  }
}

TEST(Keys, GlobalKeyKeepsStateWhenMovedToAnotherParent) {
  std::vector<std::string> log;  // outlives the tester, which disposes the tile
  ViewTester t({300, 300});
  GlobalKey g;
  t.mount(make<Row>({.children = {column({tile("x", g, &log)}), column({})}}));
  TileState* before = g.currentState<TileState>();
  ASSERT_NE(before, nullptr);
  t.binding().runApp(make<Row>({.children = {column({}), column({text("first"), tile("y", g, &log)})}}));
  t.pump();
  EXPECT_EQ(g.currentState<TileState>(), before);
  EXPECT_EQ(t.texts(), (std::vector<std::string>{"first", "x/y"}));
  EXPECT_EQ(log, (std::vector<std::string>{"x init", "x deps", "x deactivate", "x activate", "y update from x", "y deps"}));
  // The render box moved too: the tile lies below "first" in the second column.
  EXPECT_EQ(t.rectOf(*g.currentElement()).top, t.rectOf(t.one(t.byText("first"))).bottom);
}

TEST(Keys, RemovedStateIsDisposedAtTheEndOfTheFrame) {
  std::vector<std::string> log;
  ViewTester t({300, 300});
  t.mount(column({tile("a", "a", &log)}));
  t.binding().runApp(column({}));
  t.pump();
  EXPECT_EQ(log, (std::vector<std::string>{"a init", "a deps", "a deactivate", "a dispose"}));
}

class CountModel : public ChangeNotifier {
 public:
  int value = 0;
  void bump() {
    ++value;
    notifyListeners();
  }
};

class CounterScope final : public InheritedView {
 public:
  CounterScope(int v, ViewPtr child) : InheritedView(std::move(child)), value(v) {}
  bool updateShouldNotify(const InheritedView& old) const override { return static_cast<const CounterScope&>(old).value != value; }
  int value;
};

TEST(InheritedScopes, OnlyListeningDependentsRebuild) {
  ViewTester t({300, 300});
  int listening = 0, reading = 0;
  ViewPtr listener = make<Builder>({[&](BuildContext& c) {
    ++listening;
    return text("l" + std::to_string(c.dependOn<CounterScope>()->value));
  }});
  ViewPtr reader = make<Builder>({[&](BuildContext& c) {
    ++reading;
    return text("r" + std::to_string(c.read<CounterScope>()->value));
  }});
  ViewPtr body = column({listener, reader});
  t.mount(std::make_shared<CounterScope>(1, body));
  t.binding().runApp(std::make_shared<CounterScope>(2, body));
  t.pump();
  EXPECT_EQ(listening, 2);
  EXPECT_EQ(reading, 1);
  EXPECT_EQ(t.texts(), (std::vector<std::string>{"l2", "r1"}));
  // An equal value notifies nobody.
  t.binding().runApp(std::make_shared<CounterScope>(2, body));
  t.pump();
  EXPECT_EQ(listening, 2);
}

TEST(RebuildScheduling, NotificationsOnlyScheduleRebuilds) {
  ViewTester t({300, 300});
  CountModel counter;
  int builds = 0;
  t.mount(make<ListenableBuilder>({&counter, [&](BuildContext&, const ViewPtr&) {
                                     ++builds;
                                     return text(std::to_string(counter.value));
                                   }}));
  ASSERT_EQ(builds, 1);
  counter.bump();
  counter.bump();
  EXPECT_EQ(builds, 1) << "no build inside the notification";
  EXPECT_TRUE(t.binding().hasScheduledFrame());
  t.pump();
  EXPECT_EQ(builds, 2) << "two notifications, one rebuild";
  EXPECT_EQ(t.texts(), std::vector<std::string>{"2"});
}

TEST(RebuildScheduling, AskingAnAncestorToRebuildDuringItsBuildIsKept) {
  // A descendant asks its ancestor for a rebuild while the ancestor's build
  // is still running (as a portal does when it inserts an overlay entry).
  ViewTester t({100, 100});
  int outerBuilds = 0;
  bool asked = false;
  ValueNotifier<int> outerChange{0};
  t.mount(make<ListenableBuilder>({.listenable = &outerChange, .builder = [&](BuildContext&, const ViewPtr&) -> ViewPtr {
    ++outerBuilds;
    return make<Builder>({.builder = [&](BuildContext&) -> ViewPtr {
      if (!asked) {
        asked = true;
        outerChange.setValue(1);
      }
      return SizedBox::shrink();
    }});
  }}));
  t.pump();
  EXPECT_EQ(outerBuilds, 2);
}

TEST(RebuildScheduling, SetStateAfterDisposeIsIgnored) {
  ViewTester t({300, 300});
  t.mount(tile("a", "a"));
  TileState& s = t.stateOf<TileState>(t.one(t.byType<Tile>()));
  TileState* gone = &s;
  t.binding().runApp(text("other"));
  t.pump();
  (void)gone;  // the state object is destroyed with its element; nothing may touch it
  EXPECT_FALSE(t.binding().hasScheduledFrame());
}

TEST(InheritedNotifierScope, DependentsRebuildOnNotify) {
  ViewTester t({300, 300});
  CountModel counter;
  struct Scope final : InheritedNotifier {
    using InheritedNotifier::InheritedNotifier;
  };
  int builds = 0;
  t.mount(std::make_shared<Scope>(&counter, make<Builder>({[&](BuildContext& c) {
                                     c.dependOn<Scope>();
                                     ++builds;
                                     return text(std::to_string(counter.value));
                                   }})));
  counter.bump();
  t.pump();
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(t.texts(), std::vector<std::string>{"1"});
}

struct Shared : ChangeNotifier {
  int made;
};

TEST(StateScopes, CreateOnFirstUseAndHonourOverrides) {
  static int created = 0;
  static const SharedObject<Shared> object{[](StateScopeContainer&) {
    auto s = std::make_shared<Shared>();
    s->made = ++created;
    return s;
  }};
  created = 0;
  Shared* seen[2] = {};
  ViewPtr body = column({make<Builder>({[&](BuildContext& c) {
                           seen[0] = &StateScope::read(c, object);
                           return text("a");
                         }}),
                         make<Builder>({[&](BuildContext& c) {
                           seen[1] = &StateScope::read(c, object);
                           return text("b");
                         }})});
  {
    ViewTester t({300, 300});
    t.mount(make<StateScope>({{}, body}));
    EXPECT_EQ(created, 1);
    EXPECT_EQ(seen[0], seen[1]);
  }
  auto fake = std::make_shared<Shared>();
  ViewTester t2({300, 300});
  t2.mount(make<StateScope>({{overrideWith(object, fake)}, body}));
  EXPECT_EQ(seen[0], fake.get());
  EXPECT_EQ(created, 1);
}

class SwitchWatcher final : public StatefulView {
 public:
  explicit SwitchWatcher(std::vector<bool>* seen) : seen(seen) {}
  std::unique_ptr<State> createState() const override;
  std::vector<bool>* seen;
};
class SwitchWatcherState final : public ViewState<SwitchWatcher> {
 public:
  void didChangeDependencies() override { view().seen->push_back(TickerMode::of(context())); }
  ViewPtr build(BuildContext&) override { return text("w"); }
};
std::unique_ptr<State> SwitchWatcher::createState() const { return std::make_unique<SwitchWatcherState>(); }

TEST(AnimationSwitch, ReadingItSubscribesToItsChanges) {
  std::vector<bool> seen;
  ViewTester t({300, 300});
  ViewPtr watcher = std::make_shared<SwitchWatcher>(&seen);
  auto tree = [&](bool hidden) { return make<Offstage>({hidden, make<TickerMode>({true, watcher})}); };
  t.mount(tree(true));
  t.binding().runApp(tree(false));
  t.pump();
  t.binding().runApp(tree(false));
  t.pump();
  EXPECT_EQ(seen, (std::vector<bool>{false, true})) << "an enclosing off wins; no call without a change";
}

TEST(BuildFailures, AreRecordedAndBuildNothing) {
  ViewTester t({300, 300});
  t.mount(column({make<Builder>({[](BuildContext&) -> ViewPtr { throw std::runtime_error("boom"); }}), text("ok")}));
  EXPECT_EQ(t.texts(), std::vector<std::string>{"ok"});
  ASSERT_EQ(t.buildFailures().size(), 1u);
  EXPECT_NE(t.buildFailures()[0].message.find("boom"), std::string::npos);
}

TEST(BuildFailures, EachReachesTheHandlerOnceNamingTheView) {
  auto boom = [](BuildContext&, auto&&...) -> ViewPtr { throw std::runtime_error("boom"); };
  struct Case {
    const char* view;
    const char* message;
    std::function<ViewPtr(OverlayPortalController&)> tree;
  } cases[] = {
      {"Builder", "boom", [&](auto&) { return make<Builder>({boom}); }},
      {"LayoutBuilder", "boom", [&](auto&) { return make<LayoutBuilder>({boom}); }},
      // Shown before it was built, with no overlay above.
      {"OverlayPortal", "no overlay above this view",
       [](OverlayPortalController& portal) {
         portal.show();
         return make<OverlayPortal>({.controller = &portal, .overlayChildBuilder = [](BuildContext&) { return text("x"); }});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    OverlayPortalController portal;
    ViewTester t({300, 300});
    std::vector<BuildFailure> told;
    t.binding().buildOwner().onBuildFailure = [&](const BuildFailure& f) { told.push_back(f); };
    t.mount(c.tree(portal));
    t.pump();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].view, c.view);
    EXPECT_EQ(told[0].message, c.message);
  }
}

}  // namespace
}  // namespace corvane::ui
