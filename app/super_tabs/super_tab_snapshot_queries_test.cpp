#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_pulse.h"
#include "app/super_tabs/super_tab_snapshot.h"
#include "app/super_tabs/super_tab_test_support.h"

namespace corvane {
namespace {

using namespace super_tab_testing;
namespace json = boost::json;

// Machine rows: m1 and m2 are plain machines of p1 and p2; t1, t2 are team
// pools hosted on m1; x1 claims m2 but belongs to another contributor;
// c1 is chained onto t1.
const char* kQueryState = R"({"id":"s1","name":"Team","ownerId":"p1","version":1,"invitations":[],
  "people":[{"id":"p1","email":"ann@x","role":"owner","name":"  "},{"id":"p2","email":"bo@x","role":"viewer","name":"Bo"}],
  "agents":[{"id":"lead1","name":"Lee","machineId":"m2","corvaneId":"k","contributorId":"p2","configuration":{}},
            {"id":"dev","name":"Dee","displayName":"Dee D","machineId":"t1","corvaneId":"k2","contributorId":"p1","configuration":{},"role":"reviewer"},
            {"id":"named","name":"N","machineId":"m1","corvaneId":"k3","contributorId":"p1","configuration":{},"roleName":"Release captain!"},
            {"id":"blank","name":"B","machineId":"m1","corvaneId":"k4","contributorId":"p1","configuration":{},"roleName":"   "},
            {"id":"buddy","name":"Pal","machineId":"m1","corvaneId":"k5","contributorId":"p1","configuration":{},"buddyOf":{"personId":"p1"}}],
  "conversations":[{"id":"lc","title":"Lead","agentIds":["lead1","dev"],"leadId":"lead1","brief":"","projectId":"pr"},
                   {"id":"lc2","title":"Other","agentIds":["dev"],"leadId":"lead1","brief":"","projectId":"pr2"},
                   {"id":"work","number":7,"title":"Fix","agentIds":["dev","named"],"brief":"","projectId":"pr"}],
  "projects":[{"id":"pr","name":"App","ownerId":"p1","leadConversationId":"lc","coordinatorName":"Chief"},
              {"id":"pr2","name":"Web","ownerId":"p9","leadConversationId":"lc2"}],
  "starts":[{"id":"st","error":"No room","corvaneId":"k9"}],
  "machines":[{"machineId":"m1","contributorId":"p1"},
              {"machineId":"m2","contributorId":"p2"},
              {"machineId":"t1","hostMachineId":"m1","contributorId":"p1","observation":{"receivedAt":5}},
              {"machineId":"t2","hostMachineId":"m1","contributorId":"p1","observation":{"receivedAt":5}},
              {"machineId":"x1","hostMachineId":"m2","contributorId":"p1"},
              {"machineId":"self","hostMachineId":"self","contributorId":"p1"},
              {"machineId":"c1","hostMachineId":"t1","contributorId":"p1"}]})";

SuperTabSnapshot querySnapshot() { return SuperTabSnapshot::fromJson(obj(kQueryState)); }

std::string rowId(const json::object* row) {
  return row ? std::string(row->at("machineId").as_string()) : std::string("none");
}

TEST(SuperTabSnapshotQueriesTest, PoolsAndPlaces) {
  auto s = querySnapshot();
  struct Case {
    const char* machine;
    const char* place;
  } places[] = {{"nowhere", "nowhere"}, {"t1", "m1"}, {"self", "self"}, {"x1", "x1"}, {"c1", "c1"}, {"m1", "m1"}};
  for (const auto& c : places) EXPECT_EQ(s.placeOf(c.machine), c.place) << c.machine;
  auto pools = s.teamPoolsOf("m1");
  ASSERT_EQ(pools.size(), 2u);
  EXPECT_TRUE(s.teamPoolsOf("m2").empty());
  // Equal report times: the later row wins.
  EXPECT_EQ(rowId(s.teamPoolOf("m1")), "t2");
  EXPECT_EQ(rowId(s.subscriptionPoolOf("m1")), "m1");
  EXPECT_EQ(rowId(s.subscriptionPoolOf("gone")), "none");
}

TEST(SuperTabSnapshotQueriesTest, TeamPoolChoiceRules) {
  struct Case {
    const char* name;
    const char* t1;
    const char* t2;
    const char* chosen;
  } cases[] = {
      {"newer report wins", R"({"receivedAt":9})", R"({"receivedAt":5})", "t1"},
      {"no report loses to zero", R"({"receivedAt":0})", R"({})", "t1"},
      {"both without report: later row", R"("x")", R"({})", "t2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json::object state = obj(kQueryState);
    auto& rows = state["machines"].as_array();
    rows[2].as_object()["observation"] = json::parse(c.t1);
    rows[3].as_object()["observation"] = json::parse(c.t2);
    EXPECT_EQ(rowId(SuperTabSnapshot::fromJson(state).teamPoolOf("m1")), c.chosen);
  }
  struct Skip {
    const char* key;
    const char* value;
    const char* chosen;
  } skips[] = {
      {"teamWork", R"({"code":"TEAM_ACCOUNT_REQUIRED"})", "t1"},
      {"teamWork", R"({"code":null})", "t2"},
      {"teamWork", R"("TEAM_ACCOUNT_REQUIRED")", "t2"},
      {"removal", R"({"at":1})", "t1"},
  };
  for (const auto& c : skips) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    json::object state = obj(kQueryState);
    state["machines"].as_array()[3].as_object()[c.key] = json::parse(c.value);
    EXPECT_EQ(rowId(SuperTabSnapshot::fromJson(state).teamPoolOf("m1")), c.chosen);
  }
}

TEST(SuperTabSnapshotQueriesTest, ReadingPool) {
  auto s = querySnapshot();
  // The viewer's own machine shows its own row even with a team pool there.
  EXPECT_EQ(rowId(s.readingPoolOf("m1", "p1")), "m1");
  // A teammate sees the team pool's readings.
  EXPECT_EQ(rowId(s.readingPoolOf("m1", "p2")), "t2");
  EXPECT_EQ(rowId(s.readingPoolOf("m2", "p1")), "m2");
}

TEST(SuperTabSnapshotQueriesTest, LeadsAndProjects) {
  auto s = querySnapshot();
  EXPECT_EQ(s.projectFor("work")->id, "pr");
  EXPECT_EQ(s.projectFor("nope"), nullptr);
  EXPECT_EQ(s.coordinatorNameOf("pr"), "Chief");
  EXPECT_EQ(s.coordinatorNameOf("pr2"), "Product Manager");
  EXPECT_EQ(s.coordinatorNameOf("none"), "Product Manager");
  EXPECT_EQ(s.leadOf("pr")->id, "lead1");
  EXPECT_EQ(s.leadOf("none"), nullptr);
  EXPECT_TRUE(s.isProjectLead("lc"));
  EXPECT_FALSE(s.isProjectLead("work"));
  EXPECT_EQ(s.leadProjectForAgent("lead1")->id, "pr");
  EXPECT_EQ(s.leadProtectionReason("lead1"), "Lee is the Chief of project App. Delete the project first.");
  EXPECT_EQ(s.leadProtectionReason("dev"), std::nullopt);
  EXPECT_TRUE(s.maySwitchLead("pr", "p1"));   // the project's owner
  EXPECT_TRUE(s.maySwitchLead("pr2", "p2"));  // the lead's machine owner
  EXPECT_FALSE(s.maySwitchLead("pr2", "p1"));
  EXPECT_FALSE(s.maySwitchLead("none", "p1"));
  EXPECT_EQ(s.paneAgentIds("lc"), std::vector<std::string>{"lead1"});
  EXPECT_TRUE(s.paneAgentIds("lc2").empty());  // its lead is not among its agents
  EXPECT_EQ(s.paneAgentIds("work"), (std::vector<std::string>{"dev", "named"}));
  EXPECT_TRUE(s.paneAgentIds("unknown").empty());
  EXPECT_FALSE(s.hasTeammates());  // one writer and a viewer
  EXPECT_EQ(s.startOf("st")->error, "No room");
  EXPECT_EQ(s.startOf("none"), nullptr);
  EXPECT_EQ(s.usernameOf("p2"), "bo");
  ASSERT_EQ(s.teamAgents().size(), 4u);
  EXPECT_EQ(&s.teamAgents(), &s.teamAgents());
}

TEST(SuperTabSnapshotQueriesTest, RoleBadges) {
  auto s = querySnapshot();
  struct Case {
    const char* agent;
    std::optional<SuperTabRoleBadge> badge;
  } cases[] = {
      {"lead1", SuperTabRoleBadge{"PM", "Product Manager"}},
      {"dev", SuperTabRoleBadge{"Rev", "Reviewer"}},
      {"named", SuperTabRoleBadge{"Release cap…", "Release captain!"}},
      {"blank", SuperTabRoleBadge{"Dev", "Engineer"}},
      {"buddy", std::nullopt},
      {"unknown", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(s.roleOf(c.agent), c.badge) << c.agent;
  EXPECT_EQ(superTabRoleBadge("Twelve chars"), "Twelve chars");
  EXPECT_EQ(superTabRoleBadge("Thirteen char"), "Thirteen ch…");
  EXPECT_EQ(superTabRoleBadge("ééééééééééééé"), "ééééééééééé…");
}

TEST(SuperTabSnapshotQueriesTest, AuthorNames) {
  auto s = querySnapshot();
  auto message = [](const char* author) {
    return SuperTabMessage::fromJson(
        obj(std::string(R"({"id":"m","conversationId":"c","text":"","sequence":1,"author":)") + author + "}"));
  };
  struct Case {
    const char* author;
    const char* name;
  } cases[] = {
      {R"({"id":"dev","kind":"agent","name":"old"})", "Dee D"},
      {R"({"id":"gone","kind":"agent","name":"Old name"})", "Old name"},
      {R"({"id":"p2","kind":"person","name":"x"})", "Bo"},
      {R"({"id":"p1","kind":"person","name":"x"})", "ann"},  // blank name: the username
      {R"({"id":"p7","kind":"person","name":"zed@example.com"})", "zed"},
      {R"({"id":"p7","kind":"person","name":"Zed"})", "Zed"},
  };
  for (const auto& c : cases) EXPECT_EQ(s.authorName(message(c.author)), c.name) << c.author;
}

TEST(SuperTabSnapshotQueriesTest, RepositoryUrls) {
  struct Case {
    std::optional<std::string> remote;
    std::optional<std::string> sent;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"git@example.org:team/app.git", "git@example.org:team/app.git"},
      {"example.org/team/app", "https://example.org/team/app"},
      {"Code.Example.ORG/team/app", "https://Code.Example.ORG/team/app"},
      {"https://example.org/team/app.git", "https://example.org/team/app.git"},
      {"HTTP://example.org/a", "HTTP://example.org/a"},
      {"https://user:secret@example.org/team/app.git", std::nullopt},
      {"https://token@example.org/team/app.git", std::nullopt},
      {"ssh://git@example.org/team/app.git", "ssh://git@example.org/team/app.git"},
      {"ssh://deploy@example.org/team/app.git", std::nullopt},
      {"git://example.org/app", "git://example.org/app"},
      {"/home/ann/app", std::nullopt},
      {"file:///home/ann/app", std::nullopt},
      {"buildbox/team/app", std::nullopt},
      {"-bad.org/team", std::nullopt},
      {"example.o/team", std::nullopt},
      {"example.org/", std::nullopt},
      {"ftp://example.org/app", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(superTabRepositoryUrl(c.remote), c.sent) << c.remote.value_or("(none)");
}

TEST(SuperTabSnapshotQueriesTest, UsageProfilesAndWorkWords) {
  auto row = obj(R"({"observation":{"profiles":[
      {"engine":"e","id":"a","label":"A","leftPercent":41.9,"resetsAt":"2026-01-02T03:04:05Z"},
      {"engine":"e","id":"b","label":"B","leftPercent":"x","resetsAt":"soon"},
      {"engine":"e","id":3,"label":"C"}, 7]}})");
  auto profiles = superTabProfilesOf(&row);
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].leftPercent, 41);
  EXPECT_TRUE(profiles[0].resetsAt);
  EXPECT_EQ(profiles[1].leftPercent, std::nullopt);
  EXPECT_EQ(profiles[1].resetsAt, std::nullopt);
  auto noList = obj(R"({"observation":{"profiles":{}}})");
  EXPECT_TRUE(superTabProfilesOf(&noList).empty());
  EXPECT_TRUE(superTabProfilesOf(nullptr).empty());
  EXPECT_EQ(superTabWorkStatusLabel("blocked"), "stuck");
  EXPECT_EQ(superTabWorkStatusLabel("needs_human_now"), "needs human now");
  EXPECT_TRUE(superTabWorkWaits("needs_human"));
  EXPECT_TRUE(superTabWorkWaits("blocked"));
  EXPECT_FALSE(superTabWorkWaits("working"));
}

const char* kPulse = R"({"pmId":1,"asks":{"count":1,"list":[{"conversationId":"c","messageId":"m","at":5}]},
  "working":{"count":1,"crew":2,"agentIds":["a"]},"nextUp":{"count":0},"lost":{"count":0,"conversationIds":[]},
  "held":{"count":1,"list":[{"conversationId":"c","reason":" "}]},"limits":{"askMinutes":"x"},"redAt":{"asks":null}})";

TEST(SuperTabPulseTest, ChecksDropOnlyTheBadPulse) {
  struct Case {
    const char* key;
    const char* value;
    bool reads;
  } cases[] = {
      {"pmId", "", true},
      {"redAt", "", false},
      {"asks", "[]", false},
      {"asks", R"({"count":"1"})", false},
      {"asks", R"({"count":1,"list":{}})", false},
      {"asks", R"({"count":1,"list":[{"conversationId":"c","messageId":"m"}]})", false},
      {"asks", R"({"count":1,"list":[{"conversationId":4,"messageId":"m","at":1}]})", false},
      {"working", R"({"count":1,"crew":2,"agentIds":[3]})", false},
      {"working", R"({"count":1})", false},
      {"nextUp", R"({"count":1,"conversationIds":["c"]})", true},
      {"held", R"({"count":1,"withoutReason":"no"})", false},
      {"limits", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    auto pulse = with(obj(kPulse), c.key, c.value);
    EXPECT_EQ(SuperTabPulse::read(pulse).has_value(), c.reads);
    json::object all{{"good", obj(kPulse)}, {"other", pulse}};
    EXPECT_EQ(SuperTabPulse::readAll(all).size(), c.reads ? 2u : 1u);
  }
  EXPECT_TRUE(SuperTabPulse::readAll(json::value("x")).empty());
  EXPECT_EQ(superTabText(SuperTabPulseRule::held), "SuperTabPulseRule.held");
  // A bad pulse never fails the snapshot.
  auto state = obj(kQueryState);
  state["pulse"] = json::object{{"k", json::object{{"asks", 1}}}};
  EXPECT_NO_THROW(SuperTabSnapshot::fromJson(state));
}

}  // namespace
}  // namespace corvane
