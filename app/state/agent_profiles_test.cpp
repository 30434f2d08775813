#include "app/state/agent_profiles.h"

#include <gtest/gtest.h>

#include "app/state/agents_loopback_test_support.h"

namespace corvane {
namespace {

namespace json = boost::json;
using fake::ScriptedReply;

json::object profile(const std::string& path, json::object extra = {}) {
  extra["path"] = path;
  return extra;
}

class AgentProfilesTest : public testing::AgentsLoopbackFixture {
 protected:
  void SetUp() override {
    AgentsLoopbackFixture::SetUp();
    machines.table["machine-1"].localEndpoint = true;
    daemon.reply("usage_read", ScriptedReply::with(json::object{{"left", 40}}));
  }
  void TearDown() override {
    profiles.dispose();
    AgentsLoopbackFixture::TearDown();
  }
  std::vector<AgentProfile> list(const std::string& engine) { return await(profiles.agentProfiles("machine-1", engine)); }
  size_t usageReads() const { return daemon.receivedOfType("usage_read").size(); }

  json::array listed;
  std::vector<std::string> observed;
  AgentProfiles profiles{
      machines,
      [this](const std::string&, const std::string&, std::vector<std::string> paths) {
        observed = std::move(paths);
        return Future<json::object>::ready(json::object{{"profiles", listed}});
      },
      [] { return std::string("/home/me/.codex"); },
      [](const json::object& reply, const std::string&, bool) -> std::optional<int64_t> {
        const json::value* left = reply.if_contains("left");
        return left && left->is_int64() ? std::optional(left->get_int64()) : std::nullopt;
      }};
};

TEST_F(AgentProfilesTest, ProfilesAreReadFromTheListing) {
  Agent a = testing::agentOf("a1", "s1");
  a.codexHome = "/home/me/.codex-work";
  machine().setAgents({a});
  listed = {profile("/home/me/.codex"),
            profile("/home/me/.codex-work", {{"id", "work"}, {"offered", false}, {"label", "Work"}}),
            profile("/home/me/.codex-x", {{"default", false}}), json::value("junk"), json::object{{"id", "no-path"}}};
  std::vector<AgentProfile> got = list("codex");
  EXPECT_EQ(observed, (std::vector<std::string>{"/home/me/.codex-work"}));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].id, swarmProfileId("machine-1", "codex", "default"));  // the default home, no flag
  EXPECT_EQ(got[0].home, "default");
  EXPECT_FALSE(got[0].canOffer);
  EXPECT_EQ(got[1], (AgentProfile{"work", "/home/me/.codex-work", "Work", false, true, 40}));
  EXPECT_EQ(got[2].id, swarmProfileId("machine-1", "codex", "/home/me/.codex-x"));
  EXPECT_EQ(got[2].label, "/home/me/.codex-x");
  EXPECT_EQ(usageReads(), 3u);
  json::object asked = daemon.receivedOfType("usage_read").at(1).at("payload").as_object();
  EXPECT_EQ(asked.at("profile"), (json::value{{"engine", "codex"}, {"id", "work"}}));
}

TEST_F(AgentProfilesTest, UsageReadBudgetAndCache) {
  listed = {profile("/p/only", {{"id", "only"}})};
  EXPECT_EQ(list("claude").at(0).left, std::nullopt);
  EXPECT_EQ(usageReads(), 0u);  // a single profile is not read

  listed.clear();
  for (int i = 0; i < 10; ++i) listed.push_back(profile("/p/" + std::to_string(i), {{"id", "p" + std::to_string(i)}}));
  std::vector<AgentProfile> got = list("claude");
  EXPECT_EQ(usageReads(), 8u);
  EXPECT_EQ(got[7].left, 40);
  EXPECT_EQ(got[8].left, std::nullopt);
  EXPECT_EQ(got[9].left, std::nullopt);

  got = list("claude");  // the eight are fresh: the last two are read now
  EXPECT_EQ(usageReads(), 10u);
  EXPECT_EQ(got[9].left, 40);
  loop.advance(std::chrono::seconds(300));
  list("claude");
  EXPECT_EQ(usageReads(), 18u);
}

TEST_F(AgentProfilesTest, LegacyDefaultReadsWithoutAProfile) {
  listed = {profile("/home/me/.claude", {{"id", "default"}}), profile("/home/me/.claude-b", {{"id", "b"}})};
  std::vector<AgentProfile> got = list("claude");
  EXPECT_EQ(got[0].home, "default");
  EXPECT_FALSE(daemon.receivedOfType("usage_read").at(0).at("payload").as_object().contains("profile"));
}

TEST_F(AgentProfilesTest, NoProfilesForOtherEnginesOrRemoteMachines) {
  listed = {profile("/p/a"), profile("/p/b")};
  EXPECT_TRUE(list("opencode").empty());
  machines.table["machine-1"].localEndpoint = false;
  EXPECT_TRUE(list("claude").empty());
}

TEST(SwarmProfileIdTest, SixteenHexDigitsOfTheHash) {
  // SHA-256("m1:codex:default") begins with these digits.
  EXPECT_EQ(swarmProfileId("m1", "codex", "default"), "d2ce19689818cde9");
  EXPECT_NE(swarmProfileId("m1", "codex", "default"), swarmProfileId("m1", "codex", "/home/me/.codex"));
}

TEST(ProfileUsageLeftTest, TheTightestWindowOfTheChosenReading) {
  struct Case {
    const char* providers;
    const char* engine;
    bool legacy;
    std::optional<int64_t> left;
  };
  const char* both =
      R"([{"provider":"codex","outcome":"answered","httpStatus":200,)"
      R"("body":{"rate_limit":{"primary_window":{"used_percent":10.5},"secondary_window":{"used_percent":30}}}},)"
      R"({"provider":"claude","outcome":"answered","httpStatus":200,"body":{"five_hour":{"utilization":99.6}}}])";
  const Case cases[] = {
      {both, "claude", false, 70},  // the first reading
      {both, "claude", true, 0},    // the engine's: 0.4 rounds to 0
      {both, "codex", true, 70},
      {R"([{"provider":"claude","outcome":"signedOut"}])", "claude", true, std::nullopt},
      {R"([{"provider":"codex","outcome":"answered","httpStatus":200,"body":{"rate_limit":{"primary_window":)"
       R"({"used_percent":0.4}}}}])",
       "claude", true, std::nullopt},
      {"[]", "codex", false, std::nullopt},
  };
  for (const Case& c : cases) {
    json::object reply = json::parse(std::string(R"({"providers":)") + c.providers + "}").as_object();
    EXPECT_EQ(profileUsageLeft(reply, c.engine, c.legacy), c.left) << c.providers << c.engine << c.legacy;
  }
}

}  // namespace
}  // namespace corvane
