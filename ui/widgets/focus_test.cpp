#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/view_test_support.h"
#include "ui/widgets/focus_traversal.h"

namespace corvane::ui {
namespace {

using Log = std::vector<std::string>;
using std::chrono::microseconds;

using corvane::ui::view_test::box;

TEST(FocusTraversal, FollowsReadingOrderSkipsAndWraps) {
  FocusNode a("a"), b("b"), c("c"), d("d");
  b.skipTraversal = true;
  d.canRequestFocus = false;
  ViewTester t;
  // Laid out as: c on top, then a, b, d.
  t.mount(make<Column>({.mainAxisSize = MainAxisSize::min, .children = {
      make<Focus>({.focusNode = &c, .child = box(10, 10)}),
      make<Row>({.mainAxisSize = MainAxisSize::min, .children = {
          make<Focus>({.focusNode = &a, .child = box(10, 10)}),
          make<Focus>({.focusNode = &b, .child = box(10, 10)}),
          make<Focus>({.focusNode = &d, .child = box(10, 10)}),
      }}),
  }}));
  struct Case {
    FocusNode* from;
    bool forward;
    FocusNode* expected;
  };
  std::vector<Case> cases = {
      {&c, true, &a}, {&a, true, &c}, {&c, false, &a}, {&a, false, &c}, {&b, true, &c}, {&b, false, &a},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.from->debugLabel() + (k.forward ? " next" : " previous"));
    k.from->requestFocus();
    ASSERT_TRUE(k.forward ? k.from->nextFocus() : k.from->previousFocus());
    EXPECT_EQ(t.focused(), k.expected);
  }
  FocusNode* before = t.focused();
  d.requestFocus();
  EXPECT_EQ(t.focused(), before) << "a node that cannot take focus does not take it";
}

// Labels met by Tab from `start`, `steps` times.
Log tabs(FocusNode& start, int steps, bool forward = true) {
  Log out;
  FocusNode* at = &start;
  for (int i = 0; i < steps; ++i) {
    if (!(forward ? at->nextFocus() : at->previousFocus())) break;
    at = FocusManager::instance().primaryFocus();
    out.push_back(at->debugLabel());
  }
  return out;
}

ViewPtr focusable(FocusNode& n, std::optional<double> order = {}) {
  ViewPtr f = make<Focus>({.focusNode = &n, .child = box(10, 10)});
  return order ? make<FocusTraversalOrder>({.order = *order, .child = f}) : f;
}

ViewPtr at(double left, double top, ViewPtr child) { return make<Positioned>({.left = left, .top = top, .child = std::move(child)}); }

TEST(FocusTraversal, OrderedGroupsAndPolicies) {
  FocusNode a("a"), b("b"), c("c"), d("d"), e("e");
  auto ordered = std::make_shared<OrderedTraversalPolicy>();
  auto treeOrder = std::make_shared<WidgetOrderTraversalPolicy>();
  struct Case {
    const char* name;
    std::function<ViewPtr()> view;
    Log expected;  // Tab from the first, round to it again
  };
  std::vector<Case> cases = {
      {"order values first, lowest first; ties and the rest in reading order",
       [&] {
         return make<FocusTraversalGroup>({.policy = ordered, .child = make<Row>({.mainAxisSize = MainAxisSize::min, .children = {
             focusable(a, 3), focusable(b, 3), focusable(c, 1.5), focusable(d), focusable(e, 2)}})});
       },
       {"e", "a", "b", "d", "c"}},
      {"view order ignores the screen",
       [&] {
         return make<FocusTraversalGroup>({.policy = treeOrder, .child = make<Stack>({.children = {
             at(0, 50, focusable(c)), at(0, 0, focusable(a)), at(0, 25, focusable(b))}})});
       },
       {"a", "b", "c"}},
      {"a group is walked as one unit where it sorts",
       [&] {
         return make<Stack>({.children = {
             at(0, 0, make<FocusTraversalGroup>({.policy = treeOrder, .child = make<Stack>({.children = {
                 at(0, 50, focusable(c)), at(0, 0, focusable(a))}})})),
             at(100, 0, focusable(b))}});
       },
       {"a", "b", "c"}},
      {"descendants left out of traversal are skipped",
       [&] {
         return make<Column>({.mainAxisSize = MainAxisSize::min, .children = {
             focusable(c), make<Focus>({.skipTraversal = true, .descendantsAreTraversable = false, .child = focusable(b)}), focusable(a)}});
       },
       {"a", "c"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ViewTester t;
    t.mount(make<Align>({.alignment = Alignment::topLeft(), .child = k.view()}));
    c.requestFocus();
    EXPECT_EQ(tabs(c, int(k.expected.size())), k.expected);
    Log back = tabs(c, int(k.expected.size()), false);
    Log reversed(k.expected.rbegin() + 1, k.expected.rend());
    reversed.push_back("c");
    EXPECT_EQ(back, reversed) << "Shift+Tab walks the same order backwards";
  }
}

TEST(FocusTraversal, FromAScopeToItsFirstOrLast) {
  FocusScopeNode scope("scope");
  FocusNode a("a"), b("b");
  ViewTester t;
  t.mount(make<FocusScope>({.focusNode = &scope, .child = make<Column>({.mainAxisSize = MainAxisSize::min, .children = {
      focusable(a), focusable(b)}})}));
  scope.requestFocus();
  ASSERT_EQ(t.focused(), &scope);
  EXPECT_EQ(tabs(scope, 1), Log{"a"});
  scope.requestFocus();
  a.unfocus();
  scope.requestFocus();
  EXPECT_EQ(tabs(scope, 1, false), Log{"b"});
}

// A listener outside the tree keeps the node's alive flag itself alive.
TEST(Focus, NodeGoneBeforeItsView) {
  ViewTester t({400, 400});
  auto node = std::make_unique<FocusNode>("gone");
  ListenerSubscription watcher(*node, [] {});  // outlives the node, as a screen's listener may
  t.mount(make<Focus>({.focusNode = node.get(), .child = make<SizedBox>({})}));
  node.reset();
  t.mount(make<SizedBox>({}));
  EXPECT_TRUE(t.buildFailures().empty());
}

TEST(Focus, HandlerOfAViewThatIsGoneNoLongerRuns) {
  ViewTester t({400, 400});
  FocusNode node("kept");
  int calls = 0;
  t.mount(make<Focus>({.focusNode = &node,
                       .onKeyEvent = [&calls](FocusNode&, const KeyEvent&) {
                         ++calls;
                         return KeyEventResult::handled;
                       },
                       .child = box(10, 10)}));
  node.requestFocus();
  t.pump();
  EXPECT_TRUE(t.keyDown(LogicalKey::character(U'a'), microseconds(1)));
  EXPECT_EQ(calls, 1);
  // The node moves to a view without a handler of its own.
  t.mount(make<SizedBox>({}));
  t.mount(make<Focus>({.focusNode = &node, .child = box(10, 10)}));
  node.requestFocus();
  t.pump();
  EXPECT_FALSE(t.keyDown(LogicalKey::character(U'b'), microseconds(2)));
  EXPECT_EQ(calls, 1);
}

TEST(FocusScope, RemovedScopeGivesFocusBack) {
  FocusNode a("a"), b("b"), inDialog("dialog field");
  ValueNotifier<bool> dialog(false);
  ViewTester t;
  Log changes;
  t.mount(make<ListenableBuilder>({.listenable = &dialog, .builder = [&](BuildContext&, const ViewPtr&) -> ViewPtr {
    std::vector<ViewPtr> children = {
        make<Focus>({.focusNode = &a, .onFocusChange = [&](bool f) { changes.push_back(f ? "a+" : "a-"); }, .child = box(10, 10)}),
        make<Focus>({.focusNode = &b, .child = box(10, 10)})};
    if (dialog.value())
      children.push_back(make<FocusScope>({.child = make<Focus>({.focusNode = &inDialog, .autofocus = true, .child = box(10, 10)})}));
    return make<Column>({.children = children});
  }}));
  a.requestFocus();
  dialog.setValue(true);
  t.pump();
  t.pump();
  EXPECT_EQ(t.focused(), &inDialog);
  EXPECT_FALSE(a.hasFocus());
  dialog.setValue(false);
  t.pump();
  EXPECT_EQ(t.focused(), &a);
  EXPECT_EQ(changes, (Log{"a+", "a-", "a+"}));
  a.unfocus();
  EXPECT_EQ(t.focused(), &t.binding().focusManager().rootScope());
}

TEST(FocusScope, AutofocusOnlyWhenNothingIsFocused) {
  struct Case {
    const char* name;
    bool focusFirstBefore;
  };
  for (Case c : std::vector<Case>{{"empty scope", false}, {"scope already focused", true}}) {
    SCOPED_TRACE(c.name);
    FocusNode first, auto_;
    ValueNotifier<bool> second(false);
    ViewTester t;
    t.mount(make<ListenableBuilder>({.listenable = &second, .builder = [&](BuildContext&, const ViewPtr&) -> ViewPtr {
      std::vector<ViewPtr> kids = {make<Focus>({.focusNode = &first, .child = box(5, 5)})};
      if (second.value()) kids.push_back(make<Focus>({.focusNode = &auto_, .autofocus = true, .child = box(5, 5)}));
      return make<Column>({.children = kids});
    }}));
    if (c.focusFirstBefore) first.requestFocus();
    second.setValue(true);
    t.pump();
    t.pump();
    EXPECT_EQ(t.focused(), c.focusFirstBefore ? &first : &auto_);
  }
}

TEST(KeyDispatch, EarlyHandlerThenBubblingFromTheFocusedNode) {
  struct Case {
    const char* name;
    KeyEventResult early, inner, outer;
    Log expected;
    bool handled;
  };
  auto H = KeyEventResult::handled, I = KeyEventResult::ignored, S = KeyEventResult::skipRemainingHandlers;
  std::vector<Case> cases = {
      {"all ignore", I, I, I, {"early", "inner", "outer"}, false},
      {"inner handles", I, H, I, {"early", "inner"}, true},
      {"outer handles", I, I, H, {"early", "inner", "outer"}, true},
      {"early handles", H, H, H, {"early"}, true},
      {"inner stops the bubbling", I, S, H, {"early", "inner"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTester t;
    Log log;
    FocusNode inner;
    auto handler = [&log](const char* name, KeyEventResult r) {
      return [&log, name, r](FocusNode&, const KeyEvent&) {
        log.push_back(name);
        return r;
      };
    };
    t.mount(make<Focus>({.onKeyEvent = handler("outer", c.outer),
                         .child = make<Focus>({.focusNode = &inner, .onKeyEvent = handler("inner", c.inner), .child = box(5, 5)})}));
    t.binding().focusManager().addEarlyKeyEventHandler([&](const KeyEvent&) {
      log.push_back("early");
      return c.early;
    });
    inner.requestFocus();
    EXPECT_EQ(t.keyDown(LogicalKey::character('q'), microseconds(1000), "q"), c.handled);
    EXPECT_EQ(log, c.expected);
  }
}

TEST(KeyDispatch, KeyboardStateAndHighlightMode) {
  ViewTester t;
  t.mount(make<GestureDetector>({.onTap = [] {}}));
  auto& fm = t.binding().focusManager();
  EXPECT_EQ(fm.highlightMode(), FocusHighlightMode::pointer);
  t.keyDown(LogicalKey::shiftLeft(), microseconds(10));
  EXPECT_TRUE(fm.keyboard().isShiftPressed());
  EXPECT_EQ(fm.highlightMode(), FocusHighlightMode::keyboard);
  t.keyUp(LogicalKey::shiftLeft(), microseconds(20));
  EXPECT_FALSE(fm.keyboard().isShiftPressed());
  t.tapAt({5, 5});
  EXPECT_EQ(fm.highlightMode(), FocusHighlightMode::pointer);
}

TEST(Shortcuts, KeysBecomeIntentsForTheNearestEnabledAction) {
  struct Case {
    const char* name;
    LogicalKey key;
    bool control;
    bool selectAllEnabled;
    Log expected;
    bool handled;
  };
  std::vector<Case> cases = {
      {"escape dismisses", LogicalKey::escape(), false, true, {"dismiss"}, true},
      {"enter activates (inner action wins)", LogicalKey::enter(), false, true, {"inner activate"}, true},
      {"space activates", LogicalKey::space(), false, true, {"inner activate"}, true},
      {"control a selects all", LogicalKey::character('a'), true, true, {"select all"}, true},
      {"a disabled action is not run", LogicalKey::character('a'), true, false, {}, false},
      {"a without control is no shortcut", LogicalKey::character('a'), false, true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTester t;
    Log log;
    FocusNode field;
    bool enabled = c.selectAllEnabled;
    t.mount(make<Shortcuts>(
        {.shortcuts = defaultShortcuts(),
         .child = make<Actions>(
             {.actions = {onIntent<DismissIntent>([&](const DismissIntent&) { log.push_back("dismiss"); }),
                          onIntent<ActivateIntent>([&](const ActivateIntent&) { log.push_back("outer activate"); }),
                          onIntent<SelectAllTextIntent>([&](const SelectAllTextIntent&) { log.push_back("select all"); },
                                                        [&](const SelectAllTextIntent&) { return enabled; })},
              .child = make<Actions>(
                  {.actions = {onIntent<ActivateIntent>([&](const ActivateIntent&) { log.push_back("inner activate"); })},
                   .child = make<Focus>({.focusNode = &field, .child = box(5, 5)})})})}));
    field.requestFocus();
    if (c.control) t.keyDown(LogicalKey::controlLeft(), microseconds(5));
    EXPECT_EQ(t.pressKey(c.key, microseconds(10)), c.handled);
    EXPECT_EQ(log, c.expected);
  }
}

}  // namespace
}  // namespace corvane::ui
