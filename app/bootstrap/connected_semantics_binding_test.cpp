#include "app/bootstrap/connected_semantics_binding.h"

#include <gtest/gtest.h>

#include "app/bootstrap/corvane_widgets_binding.h"
#include "app/logging/log_test_support.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;

using RecordingLog = corvane::testing::RecordingAppLog;

ViewPtr labelled(const std::string& label, ViewPtr child = nullptr, std::optional<std::string> parentId = {},
                 std::optional<std::string> childId = {}) {
  SemanticsProperties p;
  p.label = label;
  p.container = true;
  p.traversalParentIdentifier = std::move(parentId);
  p.traversalChildIdentifier = std::move(childId);
  return make<Semantics>({std::move(p), std::move(child)});
}

ViewPtr column(std::vector<ViewPtr> kids) { return make<Column>({.children = std::move(kids)}); }

class ConnectedSemantics : public ::testing::Test {
 protected:
  ConnectedSemantics() { previous_ = setAppLog(log_); }
  ~ConnectedSemantics() override { setAppLog(previous_); }

  ConnectedSemanticsBinding& binding() { return static_cast<ConnectedSemanticsBinding&>(tester_.binding()); }
  int32_t idOf(const std::string& label) {
    auto found = tester_.bySemanticsLabel(label);
    return found.empty() ? -1 : found.front()->id();
  }
  // Ids of the nodes the engine received since `from`.
  std::set<int32_t> sentSince(size_t from) const {
    std::set<int32_t> ids;
    for (size_t i = from; i < tester_.semanticsUpdates().size(); ++i) {
      for (const auto& n : tester_.semanticsUpdates()[i].nodes) ids.insert(n.id);
    }
    return ids;
  }
  const SemanticsNodeUpdate* lastSent(int32_t id) const {
    const SemanticsNodeUpdate* found = nullptr;
    for (const auto& u : tester_.semanticsUpdates()) {
      for (const auto& n : u.nodes) {
        if (n.id == id) found = &n;
      }
    }
    return found;
  }
  size_t warnings() const {
    size_t n = 0;
    for (const auto& l : log_->lines) n += l.level == AppLogLevel::Warn && l.category == "accessibility";
    return n;
  }

  std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
  std::shared_ptr<AppLog> previous_;
  ViewTester tester_{{400, 400}, [] { return std::make_unique<CorvaneWidgetsBinding>(); }};
};

TEST_F(ConnectedSemantics, DisconnectedNodeIsNotSentAndWarnsOnce) {
  tester_.mount(column({labelled("a")}));
  tester_.semantics();
  size_t before = tester_.semanticsUpdates().size();
  auto b = binding().createSemanticsUpdateBuilder();
  SemanticsNodeUpdate stray;
  stray.id = 9001;
  stray.label = "stray";
  b->updateNode(stray);
  stray.id = 9002;
  b->updateNode(stray);
  SemanticsUpdate u = b->build();
  for (const auto& n : u.nodes) EXPECT_LT(n.id, 9001);
  ASSERT_EQ(warnings(), 1u);
  EXPECT_EQ(log_->lines.back().message, "Filtered disconnected semantics node 9001 before the native update");
  EXPECT_EQ(tester_.semanticsUpdates().size(), before);
}

TEST_F(ConnectedSemantics, OverlayNodeJoinsThroughItsTraversalParent) {
  // The overlay names a traversal parent that does not exist yet: it is filtered.
  auto tree = [](bool withHost) {
    return column({labelled("host", nullptr, withHost ? std::optional<std::string>("menu") : std::nullopt),
                   labelled("overlay", nullptr, std::nullopt, std::string("menu"))});
  };
  tester_.mount(tree(false));
  tester_.semantics();
  int32_t overlay = idOf("overlay");
  ASSERT_GE(overlay, 0);
  EXPECT_EQ(lastSent(overlay), nullptr);
  EXPECT_EQ(warnings(), 1u);
  const SemanticsNodeUpdate* root = lastSent(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->childrenInTraversalOrder, std::vector<int32_t>{idOf("host")}) << "the child list drops the stray id";
  // Now a host claims it; the overlay itself did not change but is sent from its record.
  size_t mark = tester_.semanticsUpdates().size();
  tester_.binding().runApp(tree(true));
  tester_.pump();
  EXPECT_TRUE(sentSince(mark).count(overlay));
  ASSERT_NE(lastSent(overlay), nullptr);
  EXPECT_EQ(lastSent(overlay)->label, "overlay");
  EXPECT_EQ(warnings(), 1u);
}

TEST_F(ConnectedSemantics, MergedDescendantsAreNotConnected) {
  tester_.mount(column({mergeSemantics(column({labelled("one"), labelled("two")}))}));
  tester_.semantics();
  int32_t one = idOf("one");
  ASSERT_GE(one, 0);
  EXPECT_EQ(lastSent(one), nullptr);
  bool mergedSent = false;
  for (const auto& u : tester_.semanticsUpdates()) {
    for (const auto& n : u.nodes) mergedSent |= n.label == "one\ntwo";
  }
  EXPECT_TRUE(mergedSent);
}

TEST_F(ConnectedSemantics, SwitchingAccessibilityBackOnResendsTheConnectedTree) {
  tester_.mount(column({labelled("a"), labelled("b", labelled("c"))}));
  tester_.semantics();
  std::set<int32_t> all = {0, idOf("a"), idOf("b"), idOf("c")};
  tester_.platform().setSemanticsEnabled(false);
  tester_.pump();
  size_t mark = tester_.semanticsUpdates().size();
  tester_.platform().setSemanticsEnabled(true);
  EXPECT_TRUE(tester_.binding().hasScheduledFrame());
  tester_.pump();
  EXPECT_EQ(sentSince(mark), all);
  // The binding's own re-send is the last update and carries every node.
  std::set<int32_t> last;
  for (const auto& n : tester_.semanticsUpdates().back().nodes) last.insert(n.id);
  EXPECT_EQ(last, all);
}

TEST_F(ConnectedSemantics, CustomActionNoLongerNamedIsNotResent) {
  auto tree = [](bool withAction) {
    SemanticsProperties p;
    p.label = "msg";
    p.container = true;
    if (withAction) p.customActions.push_back({CustomSemanticsAction{"Reply", ""}, [] {}});
    return column({make<Semantics>({p})});
  };
  tester_.mount(tree(true));
  tester_.semantics();
  int32_t reply = CustomSemanticsAction{"Reply", ""}.id();
  EXPECT_TRUE(binding().memory().actionWriters.count(reply));
  tester_.binding().runApp(tree(false));
  tester_.pump();
  tester_.platform().setSemanticsEnabled(false);
  tester_.pump();
  size_t mark = tester_.semanticsUpdates().size();
  tester_.platform().setSemanticsEnabled(true);
  tester_.pump();
  EXPECT_FALSE(binding().memory().actionWriters.count(reply));
  for (size_t i = mark; i < tester_.semanticsUpdates().size(); ++i) {
    for (const auto& a : tester_.semanticsUpdates()[i].customActions) EXPECT_NE(a.id, reply);
  }
}

TEST_F(ConnectedSemantics, SentNodesDropIdentifierHeadingAndControls) {
  SemanticsProperties p;
  p.label = "title";
  p.container = true;
  p.identifier = "title-id";
  p.headingLevel = 2;
  tester_.mount(make<Semantics>({p}));
  tester_.semantics();
  const SemanticsNodeUpdate* n = lastSent(idOf("title"));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->identifier, "");
  EXPECT_EQ(n->headingLevel, 0);
  EXPECT_FALSE(n->controlsNodes.has_value());
}

}  // namespace
}  // namespace corvane
