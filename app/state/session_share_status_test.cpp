#include "app/state/session_share_status.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "ui/foundation/fake_loop.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

namespace json = boost::json;

TEST(CorvaneShareFrom, ReadsTheReply) {
  using A = CorvaneShareAccess;
  struct Case {
    const char* name;
    json::object reply;
    std::optional<CorvaneShare> expected;
  };
  const std::vector<Case> cases = {
      {"public link", {{"link", {{"visibility", "public"}}}, {"shares", json::array{1, 2}}}, CorvaneShare{A::publicLink, 0}},
      {"people only", {{"shares", json::array{1, 2, 3}}}, CorvaneShare{A::privateShare, 3}},
      {"private link", {{"link", {{"visibility", "private"}}}}, CorvaneShare{A::privateShare, 0}},
      {"neither", {}, std::nullopt},
      {"link not an object", {{"link", "public"}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(corvaneShareFrom(c.reply), c.expected) << c.name;
  EXPECT_THROW(corvaneShareFrom(json::object{{"shares", 3}}), UnreadableShareReply);
}

TEST(CorvaneShareStatusTest, AsksOnceAndFollowsRecords) {
  FakeLoop loop;
  std::vector<std::string> asked;
  bool refuse = false;
  json::object answer{{"shares", json::array{1}}};
  CorvaneShareStatus status([&](const std::string& m, const std::string& a) -> Future<json::object> {
    asked.push_back(m + "/" + a);
    if (refuse) return Future<json::object>::failed(std::runtime_error("Only the owner can change sharing."));
    return Future<json::object>::ready(answer);
  });
  int told = 0;
  status.addListener([&] { ++told; });

  status.clear();  // empty: nobody told
  EXPECT_EQ(told, 0);
  status.ensure("m1", "a1");
  status.ensure("m1", "a1");
  loop.runUntilIdle();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(status.of("m1", "a1"), (CorvaneShare{CorvaneShareAccess::privateShare, 1}));
  EXPECT_EQ(told, 1);

  status.record("m1", "a1", answer);  // the same state again
  EXPECT_EQ(told, 1);
  status.record("m1", "a1", json::object{});
  EXPECT_EQ(status.of("m1", "a1"), std::nullopt);
  EXPECT_EQ(told, 2);

  refuse = true;
  status.ensure("shared", "b1");
  loop.runUntilIdle();
  EXPECT_EQ(status.of("shared", "b1"), std::nullopt);
  status.ensure("shared", "b1");
  loop.runUntilIdle();
  EXPECT_EQ(asked.size(), 3u);  // a failed ask is asked again

  refuse = false;
  answer = json::object{{"shares", "bad"}};
  status.ensure("m2", "a2");
  loop.runUntilIdle();
  status.ensure("m2", "a2");
  loop.runUntilIdle();
  EXPECT_EQ(asked.size(), 5u);  // unreadable counts as failed
  status.dispose();
}

TEST(PaneShareStatusTest, ViewsRebuildOnlyWhenTheFlagChanges) {
  ui::ViewTester t({200, 100});
  int builds = 0;
  std::vector<bool> seen;
  ui::ViewPtr header = ui::make<ui::Builder>({[&](ui::BuildContext& c) {
    ++builds;
    seen.push_back(PaneShareStatus::visibleOf(c));
    return ui::SizedBox::shrink();
  }});
  t.mount(std::make_shared<PaneShareStatus>(false, header));
  t.binding().runApp(std::make_shared<PaneShareStatus>(false, header));
  t.pump();
  EXPECT_EQ(builds, 1);
  t.binding().runApp(std::make_shared<PaneShareStatus>(true, header));
  t.pump();
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST(PaneShareStatusTest, NoScopeShowsNothing) {
  ui::ViewTester bare({200, 100});
  bool outside = true;
  bare.mount(ui::make<ui::Builder>({[&](ui::BuildContext& c) {
    outside = PaneShareStatus::visibleOf(c);
    return ui::SizedBox::shrink();
  }}));
  EXPECT_FALSE(outside);  // no scope: not shown
}

}  // namespace
}  // namespace corvane
