#include <gtest/gtest.h>

#include "app/core/state_error.h"
#include "app/state/agents_loopback_test_support.h"

namespace corvane {
namespace {

using testing::AgentsLoopbackFixture;
using fake::ScriptedReply;

class AgentRequestsTest : public AgentsLoopbackFixture {
 protected:
  template <class T>
  std::string failureOf(Future<T> f) {
    EXPECT_TRUE(waitFor([&] { return f.isComplete(); }));
    try {
      f.value();
    } catch (const StateError& e) {
      return e.what();
    } catch (const WsRequestFailure& e) {
      return "daemon " + e.error();
    }
    return "";
  }
};

TEST_F(AgentRequestsTest, OrchestratorAndConnectorsRefuseAnUnusableMachine) {
  daemon.reply("orchestrator", ScriptedReply::with({{"projects", json::array{}}}));
  EXPECT_TRUE(await(agents().orchestratorRequest("machine-1", {{"action", "list"}})).contains("projects"));
  daemon.reply("orchestrator", ScriptedReply::refusal("UNSUPPORTED"));
  EXPECT_EQ(failureOf(agents().orchestratorRequest("machine-1", {{"action", "list"}})),
            "Update Corvane on this machine to use the orchestrator.");
  daemon.reply("orchestrator", ScriptedReply::refusal("BUSY"));
  EXPECT_EQ(failureOf(agents().orchestratorRequest("machine-1", {{"action", "list"}})), "daemon BUSY");
  daemon.reply("connectors", ScriptedReply::with({{"flows", json::array{}}}));
  EXPECT_TRUE(await(agents().connectorsRequest("machine-1", {{"action", "list"}})).contains("flows"));

  machines.table["machine-1"].nodeOnline = false;
  EXPECT_EQ(failureOf(agents().orchestratorRequest("machine-1", {})),
            "Connect this machine to start an orchestrator project.");
  EXPECT_EQ(failureOf(agents().connectorsRequest("machine-1", {})), "Reconnect this computer to manage its connections.");
  machines.table["machine-1"].nodeOnline = true;
  machines.pool = false;  // no connection to it
  EXPECT_EQ(failureOf(agents().orchestratorRequest("machine-1", {})), "Reconnect this machine to manage its projects.");
}

TEST_F(AgentRequestsTest, CloudTranscriptsAndMessages) {
  daemon.reply("cloud_transcript", ScriptedReply::with({{"entries", json::array{}}}));
  auto transcript = await(agents().readCloudTranscript("machine-1", "a1", 7));
  ASSERT_TRUE(transcript.has_value());
  EXPECT_EQ(daemon.receivedOfType("cloud_transcript").back().at("payload").at("after").to_number<int64_t>(), 7);
  auto first = await(agents().readCloudTranscript("machine-1", "a1"));
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(daemon.receivedOfType("cloud_transcript").back().at("payload").as_object().contains("after"));
  daemon.reply("cloud_transcript", ScriptedReply::refusal("NOT_FOUND"));
  EXPECT_EQ(await(agents().readCloudTranscript("machine-1", "a1")), std::nullopt);

  struct Case {
    std::string name;
    ScriptedReply reply;
    std::optional<std::string> text;
  };
  std::vector<Case> cases = {
      {"sent", ScriptedReply::with({{"ok", true}}), std::nullopt},
      {"refused with a detail", ScriptedReply::refusal("CLOUD_FAILED", "The agent is asleep."), "The agent is asleep."},
      {"refused", ScriptedReply::refusal("CLOUD_FAILED"), "It could not be sent. Try again."},
  };
  for (const Case& c : cases) {
    daemon.reply("cloud_send", c.reply);
    EXPECT_EQ(await(agents().sendCloudMessage("machine-1", "a1", "hello")), c.text) << c.name;
  }
}

TEST_F(AgentRequestsTest, PullRequestStatusGoesToThisComputer) {
  EXPECT_EQ(await(agents().readPullRequestsStatus({"https://example.com/pr/1"})).at("error").as_string(),
            "LOCAL_GITHUB_UNAVAILABLE");
  machines.table["machine-1"].thisComputer = true;
  daemon.reply("git_pull_requests_status", ScriptedReply::with({{"statuses", json::array{}}}));
  EXPECT_TRUE(await(agents().readPullRequestsStatus({"https://example.com/pr/1"})).contains("statuses"));
  daemon.reply("git_pull_requests_status", ScriptedReply::refusal("GH_MISSING"));
  EXPECT_EQ(await(agents().readPullRequestsStatus({"https://example.com/pr/1"})).at("error").as_string(), "GH_MISSING");
}

}  // namespace
}  // namespace corvane
