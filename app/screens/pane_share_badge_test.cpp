#include "app/screens/pane_share_badge.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;

TEST(PaneShareBadge, LabelsAndDetails) {
  using A = CorvaneShareAccess;
  struct Case {
    CorvaneShare share;
    const char* label;
    const char* detail;
  };
  const std::vector<Case> cases = {
      {{A::publicLink, 0}, "Public", "Shared publicly: anyone with the link watches"},
      {{A::privateShare, 1}, "Private · 1", "Shared privately with 1 person"},
      {{A::privateShare, 3}, "Private · 3", "Shared privately with 3 people"},
      {{A::privateShare, 0}, "Private", "Shared privately: only invited accounts"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corvaneShareLabel(c.share), c.label);
    EXPECT_EQ(corvaneShareDetail(c.share), c.detail);
  }
}

struct BadgeScene {
  // The status outlives the tester, whose badge stops listening at teardown.
  CorvaneShareStatus shares{[](const std::string&, const std::string&) {
    return Future<boost::json::object>::ready(boost::json::object{});
  }};
  ViewTester tester{{400, 100}};
  int pressed = 0;
  void mount(bool compact = false) {
    tester.mount(make<Align>(
        {.alignment = Alignment::topLeft(),
         .child = make<Row>({.mainAxisSize = MainAxisSize::min,
                             .children = {make<PaneShareBadge>({.shares = &shares,
                                                                .machineId = "m",
                                                                .agentId = "a",
                                                                .compact = compact,
                                                                .onPressed = [this] { ++pressed; },
                                                                .key = Key("badge")}),
                                          make<SizedBox>({.width = 10, .height = 10, .key = Key("after")})}})}));
    tester.pump();
  }
  void record(const char* reply) {
    shares.record("m", "a", boost::json::parse(reply).as_object());
    tester.pump();
  }
};

TEST(PaneShareBadge, NothingUntilSharedThenFollowsTheStatus) {
  BadgeScene s;
  s.mount();
  EXPECT_TRUE(s.tester.byKey(Key("pane-share:m:a")).empty());
  EXPECT_EQ(s.tester.rectOf(s.tester.one(s.tester.byKey(Key("after")))).left, 0);
  s.record(R"({"shares":[{},{},{}]})");
  EXPECT_EQ(s.tester.byText("Private · 3").size(), 1u);
  EXPECT_EQ(s.tester.byTooltip("Shared privately with 3 people").size(), 1u);
  EXPECT_GT(s.tester.rectOf(s.tester.one(s.tester.byKey(Key("after")))).left, 0);
  s.tester.tap(s.tester.one(s.tester.byKey(Key("pane-share:m:a"))));
  EXPECT_EQ(s.pressed, 1);
  s.record(R"({"link":{"visibility":"private"}})");
  EXPECT_EQ(s.tester.byText("Private").size(), 1u);
  EXPECT_EQ(s.tester.byTooltip("Shared privately: only invited accounts").size(), 1u);
}

TEST(PaneShareBadge, CompactShowsOnlyTheIconAndKeepsTheTooltip) {
  BadgeScene s;
  s.record(R"({"link":{"visibility":"public"}})");
  s.mount(true);
  EXPECT_TRUE(s.tester.byText("Public").empty());
  EXPECT_EQ(s.tester.byTooltip("Shared publicly: anyone with the link watches").size(), 1u);
}

TEST(PaneShareBadge, AsksOnceAtStartAndOnANewAgentOnlyOnTheUsersOwnMachine) {
  std::vector<std::string> asked;
  CorvaneShareStatus shares{[&asked](const std::string& m, const std::string& a) {
    asked.push_back(m + "/" + a);
    return Future<boost::json::object>::ready(boost::json::object{});
  }};
  ViewTester tester{{400, 100}};
  auto show = [&](const std::string& agent, bool owned) {
    tester.mount(make<Center>(
        {.child = make<PaneShareBadge>({.shares = &shares, .machineId = "m", .agentId = agent, .owned = owned})}));
    tester.pump();
  };
  show("shared-with-me", false);
  show("a", true);
  show("a", true);
  show("b", true);
  EXPECT_EQ(asked, (std::vector<std::string>{"m/a", "m/b"}));
  tester.mount(make<SizedBox>({}));
  tester.pump();
}

}  // namespace
}  // namespace corvane
