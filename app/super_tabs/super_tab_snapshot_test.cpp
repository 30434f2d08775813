#include "app/super_tabs/super_tab_snapshot.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_test_support.h"

namespace corvane {
namespace {

using namespace super_tab_testing;

const char* kState = R"({"id":"s1","name":"Team","ownerId":"p1","people":[{"id":"p1","email":"a@x","role":"owner"}],
  "agents":[{"id":"a1","name":"Ada","displayName":"","machineId":"m","corvaneId":"k","contributorId":"p1","configuration":{}},
            {"id":"a2","name":"Bo","machineId":"m","corvaneId":"k2","contributorId":"p1","configuration":{},"buddyOf":{"personId":"p1"}}],
  "conversations":[{"id":"c1","title":"T","agentIds":[],"brief":""},{"id":"L","title":"T","agentIds":[],"brief":""},
                   {"id":"c2","kind":"leads","title":"T","agentIds":[],"brief":""}],
  "leadsConversationId":"L","invitations":[],"version":1})";

TEST(SuperTabSnapshotTest, ReaderFailuresByField) {
  expectFailures(kState,
                 {
      {"id", "", "Missing Swarm id."},
      {"ownerId", "1", "Missing Swarm ownerId."},
      {"project", "3", "Invalid Swarm response."},
      {"people", "", "Invalid Swarm list."},
      {"agents", "{}", "Invalid Swarm list."},
      {"machines", "3", "Invalid Swarm list."},
      {"machines", "[1]", "Invalid Swarm response."},
      {"conversations", "[{\"id\":\"c\"}]", "Missing Swarm title."},
      {"invitations", "", "Invalid Swarm list."},
      {"projects", "3", "Invalid Swarm list."},
      {"starts", R"([{"id":"s","error":5}])", "type"},
      {"starts", "\"x\"", ""},
      {"removedMachines", "{}", "type"},
      {"promptsWaiting", "3", "type"},
      {"buddyCap", "\"2\"", "type"},
      {"mentionsDigest", "5", "type"},
      {"pulse", "\"x\"", ""},
      {"version", "2", "Update Corvane to open this Swarm."},
      {"version", "", "Update Corvane to open this Swarm."},
      {"version", "1.0", ""}
                 },
                 [](const auto& o) { SuperTabSnapshot::fromJson(o); });
  // An earlier failure wins over the version check.
  EXPECT_EQ(failureOf([&] { SuperTabSnapshot::fromJson(with(with(obj(kState), "version", "2"), "people", "")); }),
            "Invalid Swarm list.");
}

TEST(SuperTabSnapshotTest, DefaultProjectAndLeadsConversations) {
  auto s = SuperTabSnapshot::fromJson(obj(kState));
  ASSERT_EQ(s.projects.size(), 1u);
  EXPECT_EQ(s.projects[0].id, "lead");
  EXPECT_EQ(s.projects[0].name, "Team");
  EXPECT_EQ(s.projects[0].leadConversationId, "lead");
  EXPECT_FALSE(s.projects[0].isPrivate);
  EXPECT_FALSE(s.projects[0].repository);
  auto withRepo = SuperTabSnapshot::fromJson(with(obj(kState), "project", R"({"url":"r"})"));
  EXPECT_EQ(withRepo.projects[0].repository, obj(R"({"url":"r"})"));
  EXPECT_TRUE(s.conversation("c1"));
  EXPECT_FALSE(s.conversation("L"));
  EXPECT_FALSE(s.conversation("c2"));
  EXPECT_EQ(s.agentName("zz"), "Agent");
  EXPECT_EQ(s.agentName("a1"), "");
  EXPECT_EQ(s.agentName("a2"), "Bo");
  ASSERT_EQ(s.teamAgents().size(), 1u);
  EXPECT_EQ(s.teamAgents()[0]->id, "a1");
}

TEST(SuperTabSnapshotTest, LenientMapsAndStarts) {
  auto s = SuperTabSnapshot::fromJson(with(
      with(with(with(with(obj(kState), "chatSettings", R"({"a":"all","b":"muted","c":"mentions","d":"x","e":1})"),
                     "readMarks", R"({"a":12.7,"b":"3"})"),
                "threadMarks", R"({"a":{"t":4},"b":3})"),
           "teamAccounts", "\"no\""),
      "starts", R"([{"id":"s1","corvaneId":"k1","request":{"effort":"high"}},{"id":"s1","error":"e"},
                    {"request":{"buddyOf":{}}},5])"));
  EXPECT_EQ(s.chatSettings, (std::map<std::string, SuperTabNotify>{{"a", SuperTabNotify::all},
                                                                    {"b", SuperTabNotify::muted},
                                                                    {"c", SuperTabNotify::mentions},
                                                                    {"d", SuperTabNotify::mentions}}));
  EXPECT_EQ(s.readMarks, (std::map<std::string, int64_t>{{"a", 12}}));
  EXPECT_EQ(s.threadMarks.size(), 1u);
  EXPECT_EQ(s.threadMarks["a"]["t"], 4);
  EXPECT_TRUE(s.teamAccounts);
  EXPECT_FALSE(SuperTabSnapshot::fromJson(with(obj(kState), "teamAccounts", "false")).teamAccounts);
  EXPECT_EQ(s.starts.size(), 1u);
  EXPECT_EQ(s.starts["s1"].error, "e");
  EXPECT_EQ(s.startEfforts["k1"], "high");
  EXPECT_EQ(s.buddyStarts.size(), 1u);
}

}  // namespace
}  // namespace corvane
