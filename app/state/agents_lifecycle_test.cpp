#include <gtest/gtest.h>

#include "app/state/agents_loopback_test_support.h"

namespace corvane {
namespace {

using testing::AgentsLoopbackFixture;
using testing::agentJson;
using testing::agentOf;
using Silence = fake::FakeAgentHost::Silence;
using Refusal = fake::FakeAgentHost::Refusal;

class LifecycleTest : public AgentsLoopbackFixture {
 protected:
  void SetUp() override {
    AgentsLoopbackFixture::SetUp();
    host.setAgents({agentJson("a1", "s1"), agentJson("a2", "s2")});
    agents().replaceAgents(machine(), {agentOf("a1", "s1"), agentOf("a2", "s2")});
  }
  // Answers the last request of `type` by hand.
  void answerLast(const std::string& type, json::object reply) {
    auto requests = host.requests(type);
    ASSERT_FALSE(requests.empty());
    reply["requestId"] = requests.back().at("requestId");
    host.emit(type + "_result", std::move(reply));
    settle();
  }
};

TEST_F(LifecycleTest, TheRemovalEventBeforeTheReplyStopsOnce) {
  auto stopping = agents().deleteAgent("machine-1", "a1");
  EXPECT_TRUE(agents().pendingAgentStop("machine-1", "a1"));
  EXPECT_EQ(await(stopping), std::nullopt);
  EXPECT_FALSE(machine().agent("a1"));
  EXPECT_FALSE(agents().pendingAgentStop("machine-1", "a1"));
  EXPECT_TRUE(machine().agentChangeSeqs.contains("a1"));
}

TEST_F(LifecycleTest, StopAnswers) {
  struct Case {
    std::string name;
    std::optional<json::object> reply;  // none: the request times out
    bool newSession;
    std::optional<std::string> text;
  };
  std::vector<Case> cases = {
      {"not deleted", json::object{{"deleted", false}}, false,
       "Could not confirm the pause. Refresh to check its status."},
      {"restarted meanwhile", json::object{{"deleted", true}}, true,
       "The corvane changed while stopping. Refresh to check its status."},
      {"timeout", std::nullopt, false, "Could not confirm the stop. Refresh corvanes to check its status."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.script("agent_delete", Silence{});
    auto stopping = agents().deleteAgent("machine-1", "a2");
    settle();
    if (c.newSession) agents().upsertAgent(machine(), agentOf("a2", "s2-new"));
    if (c.reply) {
      answerLast("agent_delete", *c.reply);
    } else {
      loop.advance(std::chrono::seconds(21));
    }
    EXPECT_EQ(await(stopping), c.text);
    EXPECT_TRUE(machine().agent("a2"));
  }
  // A refusal carries the daemon's detail.
  host.script("agent_delete", Refusal{"AGENT_BUSY", "still writing"});
  EXPECT_EQ(await(agents().deleteAgent("machine-1", "a2")), "Stop failed: still writing");
}

TEST_F(LifecycleTest, ASecondStopJoinsTheFirst) {
  host.script("agent_delete", Silence{});
  auto first = agents().deleteAgent("machine-1", "a2");
  auto second = agents().deleteAgent("machine-1", "a2");
  settle();
  EXPECT_EQ(host.requests("agent_delete").size(), 1u);
  answerLast("agent_delete", json::object{{"deleted", true}});
  EXPECT_EQ(await(first), std::nullopt);
  EXPECT_EQ(await(second), std::nullopt);
  EXPECT_FALSE(machine().agent("a2"));
}

TEST_F(LifecycleTest, ARestartIsNeverSentTwice) {
  host.script("agent_restart", Silence{});
  auto attempt = agents().restartAttempt("machine-1", "a1");
  auto first = agents().restartAgent("machine-1", "a1", attempt);
  auto joined = agents().restartAgent("machine-1", "a1", attempt);
  settle();
  loop.advance(std::chrono::seconds(21));
  RestartAgentResult r = await(first);
  EXPECT_EQ(r.message, "The restart is not confirmed yet. Check status, or close this prompt to inspect the "
                       "terminal before restarting again.");
  EXPECT_EQ(await(joined), r);
  EXPECT_TRUE(attempt->sent);
  json::object restarted = agentJson("a1", "s1", "fix-login");
  host.script("agent_create_status",
              json::object{{"creationId", attempt->creationId}, {"state", "created"}, {"agent", restarted}});
  RestartAgentResult ok = await(agents().restartAgent("machine-1", "a1", attempt));
  EXPECT_EQ(ok.message, std::nullopt);
  auto restarts = host.requests("agent_restart");
  auto statuses = host.requests("agent_create_status");
  ASSERT_EQ(restarts.size(), 1u);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].at("creationId"), restarts[0].at("creationId"));
  EXPECT_FALSE(statuses[0].contains("agentId"));
  EXPECT_TRUE(machine().agentRestartSeqs.contains("a1"));
  EXPECT_FALSE(agents().pendingAgentRestart("machine-1", "a1"));
}

TEST_F(LifecycleTest, RestartRefusalsAndStaleResults) {
  host.script("agent_restart", Refusal{"PTY_HOST_UNAVAILABLE", ""});
  RestartAgentResult refused = await(agents().restartAgent("machine-1", "a1"));
  EXPECT_EQ(refused.message,
            "Corvane could not open a terminal on this machine. Run corvane start on it, then try again.");
  EXPECT_TRUE(refused.retryable);
  host.script("agent_restart", Silence{});
  auto attempt = agents().restartAttempt("machine-1", "a1", true);
  auto running = agents().restartAgent("machine-1", "a1", attempt);
  settle();
  agents().removeAgent(agents().stateOf("machine-1"), "a1").ignore();
  answerLast("agent_restart", json::object{{"creationId", attempt->creationId}, {"agent", agentJson("a1", "s1")}});
  EXPECT_EQ(await(running).message, "The corvane changed while restarting. Check its current status.");
  EXPECT_FALSE(machine().agent("a1"));
}

TEST(RestartTextsTest, ByCodeAndKind) {
  struct Case {
    std::string code;
    std::optional<std::string> detail;
    bool resume;
    std::string text;
  };
  std::vector<Case> cases = {
      {"AGENT_BUSY", std::nullopt, true, "Another operation is changing this corvane. Wait for it to finish, then retry."},
      {"UNSUPPORTED", std::nullopt, true, "Update the corvane CLI on this machine to open saved corvanes."},
      {"UNSUPPORTED", std::nullopt, false, "Update the corvane CLI on this machine to restart a corvane."},
      {"CWD_NOT_FOUND", "hidden", false,
       "The project folder is unavailable. Restore it, then retry, or start a new corvane in another folder."},
      {"OTHER", "as the daemon says", false, "as the daemon says"},
      {"OTHER", std::nullopt, true, "Could not open this corvane: OTHER"},
      {"OTHER", std::nullopt, false, "Restart failed: OTHER"},
  };
  for (const Case& c : cases) EXPECT_EQ(restartFailureText(c.code, c.detail, c.resume), c.text) << c.code;
}

// Create an agent, follow its turn, rename it and stop it, all through the
// fake daemon's frames.
TEST_F(LifecycleTest, CreateWorkRenameStopOverLoopback) {
  auto creating = agents().createAgent({.machineId = "machine-1", .engine = "claude", .name = "fix-login",
                                        .prompt = "Fix the login page"});
  ASSERT_EQ(await(creating), std::nullopt);
  auto created = host.agents().back();
  std::string id(created.at("id").as_string());
  std::string session(created.at("sessionId").as_string());
  ASSERT_TRUE(machine().agent(id));

  host.emit("turn_started", json::object{{"agentId", id}, {"userMessage", "Fix the login page"}});
  host.emit("text_delta", json::object{{"agentId", id}, {"content", "Looking at the form"}});
  host.emit("commander_question",
            json::object{{"agentId", id}, {"requestId", "q1"},
                         {"questions", json::array{json::object{{"q", "Use the new API?"}}}}});
  settle();
  EXPECT_TRUE(waitFor([&] { return agents().agentIsProcessing("machine-1", id); }));
  EXPECT_EQ(agents().unread().kindFor("machine-1", id), AlertKind::needsYou);
  host.emit("turn_ended", json::object{{"agentId", id}});
  host.emit("turn_summary", json::object{{"agentId", id}, {"recap", "Login fixed"},
                                         {"notification", json::object{{"id", "n1"}, {"kind", "done"}}}});
  settle();
  EXPECT_TRUE(waitFor([&] { return !agents().agentIsProcessing("machine-1", id); }));
  EXPECT_EQ(agents().unread().kindFor("machine-1", id), AlertKind::done);
  EXPECT_EQ(agents().unread().messageFor("machine-1", id), "Login fixed");
  EXPECT_TRUE(agents().questionFor("machine-1", id));  // the turn's end keeps the open question
  const SessionPreview* preview = agents().previews().read({id, "machine-1", session});
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->latestRequest(), "Fix the login page");
  EXPECT_EQ(preview->lastResponse, "Looking at the form");

  EXPECT_EQ(await(agents().renameAgent("machine-1", id, "  login-fix ")), std::nullopt);
  EXPECT_EQ(machine().agent(id)->name, "login-fix");

  EXPECT_EQ(await(agents().deleteAgent("machine-1", id)), std::nullopt);
  EXPECT_FALSE(machine().agent(id));
  EXPECT_FALSE(agents().unread().kindFor("machine-1", id));
  EXPECT_EQ(agents().previews().read({id, "machine-1", session}), nullptr);
  std::vector<std::string> ids;
  for (const Agent& a : machine().agents()) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a1", "a2"}));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(ForkLimitsTest, NameInGraphemesTaskInUtf16Units) {
  struct Case {
    std::string name;
    std::string prompt;
    std::optional<std::string> text;
  };
  std::string family = "👩‍👩‍👧";  // one grapheme of several code points
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += family;
  std::vector<Case> cases = {
      {eighty, "", std::nullopt},
      {eighty + "x", "", "Use at most 80 characters for the name."},
      {"n", std::string(2000, 'a'), std::nullopt},
      {"n", std::string(1999, 'a') + "😀", "Use at most 2000 characters for the first task."},
  };
  for (const Case& c : cases) EXPECT_EQ(forkLimitsText(c.name, c.prompt), c.text);
  EXPECT_EQ(forkFailureText("AGENT_BUSY", std::nullopt), "This corvane is working. Wait for its turn to finish, then fork.");
  EXPECT_EQ(forkFailureText("X", "daemon text"), "daemon text");
  EXPECT_EQ(forkFailureText("X", std::nullopt), "Fork failed: X");
}

class ForkTest : public testing::AgentsLoopbackFixture {
 protected:
  void SetUp() override {
    AgentsLoopbackFixture::SetUp();
    host.setAgents({testing::agentJson("a1", "s1")});
    agents().replaceAgents(machine(), {testing::agentOf("a1", "s1")});
  }
};

TEST_F(ForkTest, ALostAnswerIsAskedAboutNeverResent) {
  host.script("agent_fork", fake::FakeAgentHost::Silence{});
  auto attempt = agents().forkAttempt("machine-1", "a1", "fix-login - fork", "keep going");
  auto first = agents().forkAgent("machine-1", "a1", attempt);
  settle();
  EXPECT_TRUE(attempt->locked());
  loop.advance(std::chrono::seconds(21));
  EXPECT_EQ(await(first).message,
            "The fork is not confirmed yet. Check status, or use New Pane to look for it before starting another.");
  EXPECT_EQ(agents().forkAttempt("machine-1", "a1", "other"), attempt);  // kept while its outcome is unknown
  json::object fork = testing::agentJson("f1", "sf1", "fix-login - fork");
  host.script("agent_create_status",
              json::object{{"creationId", attempt->creationId}, {"state", "created"}, {"agent", fork}, {"level", "handoff"}});
  ForkAgentResult done = await(agents().forkAgent("machine-1", "a1", attempt));
  EXPECT_EQ(done.message, std::nullopt);
  EXPECT_EQ(done.level, "handoff");
  EXPECT_EQ(done.agentId, "f1");
  EXPECT_TRUE(machine().agent("f1"));
  ASSERT_EQ(host.requests("agent_fork").size(), 1u);
  EXPECT_EQ(host.requests("agent_fork")[0].at("prompt"), "keep going");
  EXPECT_EQ(host.requests("agent_create_status").at(0).at("creationId"), json::value(attempt->creationId));
}

TEST_F(ForkTest, ChecksBeforeSending) {
  agents().markAgentProcessing(machine(), "a1");
  auto busy = agents().forkAttempt("machine-1", "a1", "n");
  EXPECT_EQ(await(agents().forkAgent("machine-1", "a1", busy)).message,
            "This corvane is working. Wait for its turn to finish, then fork.");
  agents().cancelTurnActivity("machine-1", "a1");
  json::object terminal = testing::agentJson("a1", "s1");
  terminal["engine"] = "terminal";
  agents().upsertAgent(machine(), Agent::fromJson(terminal));
  EXPECT_TRUE(agents().discardForkAttempt("machine-1", "a1", busy));  // "start another"
  auto plain = agents().forkAttempt("machine-1", "a1", "n");
  EXPECT_EQ(await(agents().forkAgent("machine-1", "a1", plain)).message, "This corvane does not support forking.");
  EXPECT_TRUE(host.requests("agent_fork").empty());
}

}  // namespace
}  // namespace corvane
