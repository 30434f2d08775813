#include <gtest/gtest.h>

#include "app/state/agents_loopback_test_support.h"

namespace corvane {
namespace {

using testing::AgentsLoopbackFixture;
using testing::agentJson;
using Silence = fake::FakeAgentHost::Silence;
using Refusal = fake::FakeAgentHost::Refusal;

TEST(CreationTextsTest, FailureTextsByCode) {
  struct Case {
    std::string code;
    std::optional<std::string> detail;
    std::string text;
  };
  std::vector<Case> cases = {
      {"CLONE_FAILED", std::nullopt, "Could not prepare the project folder on Box."},
      {"CLONE_FAILED", "git said no", "git said no"},
      {"INVALID_CWD", "ignored", "The project folder is unavailable on Box. Choose another folder and try again."},
      {"ENGINE_LAUNCH_REFUSED", "", "This engine cannot start on Box. Nothing was started."},
      {"INVALID_WYL", std::nullopt, "This corvane is not installed on Box. Install it there, then try again."},
      {"UNSUPPORTED", std::nullopt, "Update the corvane CLI on this machine to start a corvane"},
      {"GUEST_INVALID", std::nullopt, "Could not start a corvane on Box."},
      {"WEIRD", std::nullopt, "Could not start corvane: WEIRD"},
      {"WEIRD", "it broke", "Could not start corvane: it broke"},
  };
  for (const Case& c : cases) EXPECT_EQ(creationFailureMessage(c.code, c.detail, "Box"), c.text) << c.code;
  EXPECT_EQ(projectExistsMessage("C:\\work\\shop\\", "Box"),
            "“shop” already exists on Box. Choose another name, or use the existing folder.");
  EXPECT_TRUE(absoluteFolder("/srv/x"));
  EXPECT_TRUE(absoluteFolder("D:\\x"));
  EXPECT_TRUE(absoluteFolder("\\\\host\\share"));
  EXPECT_FALSE(absoluteFolder("relative/x"));
}

TEST(CreationIdTest, SixteenLowerHexDigits) {
  std::string id = newCreationId();
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(id, newCreationId());
}

class CreationTest : public AgentsLoopbackFixture {
 protected:
  json::object payload() { return json::object{{"engine", "claude"}, {"bypassPermission", true}}; }
  // Out of line: GCC's uninitialised-value check misreads the inlined
  // constructor inside a loop.
  [[gnu::noinline]] static std::shared_ptr<AgentCreationAttempt> freshAttempt() {
    return std::make_shared<AgentCreationAttempt>();
  }
  // A first run whose agent_create answer is lost: the attempt stays submitted.
  std::shared_ptr<AgentCreationAttempt> lostFirstAnswer() {
    auto attempt = std::make_shared<AgentCreationAttempt>();
    host.script("agent_create", Silence{});
    auto first = agents().create("machine-1", payload(), attempt);
    settle();
    loop.advance(std::chrono::seconds(21));  // the request times out; nothing travels meanwhile
    EXPECT_EQ(await(first), "Build box has not confirmed the new corvane yet. Check status before starting another.");
    EXPECT_TRUE(attempt->submitted);
    return attempt;
  }
};

TEST_F(CreationTest, StatusAnswersMoveTheReceipt) {
  const std::string pending = "Build box has not confirmed the new corvane yet. Check status before starting another.";
  struct Case {
    std::string name;
    json::object answer;  // creationId is added
    std::optional<std::string> text;
    bool completed;
  };
  std::vector<Case> cases = {
      {"held", {{"state", "pending"}, {"held", json::object{{"detail", "Waiting for a free slot"}}}},
       "Waiting for a free slot", false},
      {"starting", {{"state", "pending"}}, "Build box is still starting your corvane. Check again in a moment.", false},
      {"missing", {{"state", "missing"}},
       "Build box has no record of this request. Use Open Corvane to look for it before starting another.", false},
      {"unconfirmed", {{"state", "unconfirmed"}},
       "Build box could not confirm whether this corvane started. Use New Pane to look for it before starting another.",
       false},
      {"cancelled", {{"state", "cancelled"}}, "Creation cancelled.", true},
      {"unavailable", {{"state", "unavailable"}},
       "This corvane started but is no longer available. You can start a new one.", true},
      {"failed without failure", {{"state", "failed"}}, pending, false},
      {"failed tmux", {{"state", "failed"}, {"failure", json::object{{"code", "TMUX_UNAVAILABLE"}}}},
       "Corvane needs tmux to start corvanes on Build box. Install tmux there, then try again.", true},
      {"failed exists",
       {{"state", "failed"},
        {"failure", json::object{{"code", "PROJECT_EXISTS"}, {"existingFolder", "/home/ada/shop"}}}},
       "“shop” already exists on Build box. Choose another name, or use the existing folder.", true},
      {"created without agent", {{"state", "created"}}, pending, false},
      {"created", {{"state", "created"}, {"agent", agentJson("a7", "s7")}}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto attempt = lostFirstAnswer();
    json::object answer = c.answer;
    answer["creationId"] = attempt->creationId;
    host.script("agent_create_status", answer);
    auto second = agents().create("machine-1", payload(), attempt);
    EXPECT_EQ(await(second), c.text);
    EXPECT_EQ(attempt->completed, c.completed);
    EXPECT_EQ(agents().openCreations().contains(attempt), attempt->submitted);
  }
  // Every second run asked for the status of its first run's creation id.
  auto creates = host.requests("agent_create");
  auto statuses = host.requests("agent_create_status");
  ASSERT_EQ(creates.size(), statuses.size());
  for (std::size_t i = 0; i < creates.size(); ++i) EXPECT_EQ(creates[i].at("creationId"), statuses[i].at("creationId"));
  ASSERT_TRUE(machine().agent("a7"));
  EXPECT_EQ(placed, (std::vector<std::string>{"machine-1/a7"}));
}

TEST_F(CreationTest, ARepositoryWithoutAccessIsNamed) {
  struct Case {
    std::string url;
    std::string text;
  };
  std::vector<Case> cases = {
      {"git@github.com:ada/shop.git", "No access to ada/shop on Build box."},
      {"not a repository", "Could not prepare the project folder on Build box."},
  };
  for (const Case& c : cases) {
    auto attempt = freshAttempt();
    json::object request = payload();
    request["projectSource"] = "remote";
    request["repositoryUrl"] = c.url;
    host.script("agent_create",
                json::object{{"creationId", attempt->creationId},
                             {"state", "failed"},
                             {"failure", json::object{{"code", "CLONE_FAILED"}, {"access", "denied"}}}});
    EXPECT_EQ(await(agents().create("machine-1", request, attempt)), c.text) << c.url;
    EXPECT_TRUE(attempt->completed);
  }
}

TEST_F(CreationTest, AStatusOfAnotherCreationIsPending) {
  auto attempt = lostFirstAnswer();
  host.script("agent_create_status", json::object{{"creationId", "ffffffffffffffff"}, {"state", "created"}});
  EXPECT_EQ(await(agents().create("machine-1", payload(), attempt)),
            "Build box has not confirmed the new corvane yet. Check status before starting another.");
  EXPECT_TRUE(attempt->submitted);
}

TEST_F(CreationTest, RefusalsOfTheStatusRequest) {
  auto attempt = lostFirstAnswer();
  host.script("agent_create_status", Refusal{"UNSUPPORTED", ""});
  EXPECT_EQ(await(agents().create("machine-1", payload(), attempt)),
            "Build box cannot check this creation. Use Open Corvane to look for it before starting another.");
  host.script("agent_create_status", Refusal{"BUSY", ""});
  EXPECT_EQ(await(agents().create("machine-1", payload(), attempt)),
            "Build box has not confirmed the new corvane yet. Check status before starting another.");
  EXPECT_EQ(host.requests("agent_create").size(), 1u);
}

TEST_F(CreationTest, KnownRefusalsCompleteOthersStaySubmitted) {
  auto known = std::make_shared<AgentCreationAttempt>();
  host.script("agent_create", Refusal{"PROMPT_TOO_LONG", ""});
  EXPECT_EQ(await(agents().create("machine-1", payload(), known)),
            "This first task is too long for Build box. Shorten it and try again.");
  EXPECT_TRUE(known->completed);
  EXPECT_EQ(known->errorCode, "PROMPT_TOO_LONG");

  auto unknown = std::make_shared<AgentCreationAttempt>();
  host.script("agent_create", Refusal{"STORAGE_HICCUP", ""});
  await(agents().create("machine-1", payload(), unknown));
  EXPECT_TRUE(unknown->submitted);
  EXPECT_FALSE(unknown->completed);
}

TEST_F(CreationTest, ChangedChoicesAreRefusedBeforeAnyRequest) {
  auto attempt = lostFirstAnswer();
  json::object changed = payload();
  changed["engine"] = "codex";
  EXPECT_EQ(await(agents().create("machine-1", changed, attempt)),
            "Check the original request before changing its choices.");
  EXPECT_TRUE(host.requests("agent_create_status").empty());
}

TEST_F(CreationTest, ChecksBeforeTheFirstRequest) {
  AgentsState::CreateAgentArgs claude{.machineId = "machine-1", .engine = "codex", .claudeHome = "/h"};
  EXPECT_EQ(await(agents().createAgent(claude)), "Choose a Claude account only for Claude");
  AgentsState::CreateAgentArgs codex{.machineId = "machine-1", .engine = "codex", .codexHome = "/h"};
  EXPECT_EQ(await(agents().createAgent(codex)), "Update the corvane CLI on this machine to choose a Codex profile");
  AgentsState::CreateAgentArgs elsewhere{.machineId = "nowhere", .engine = "claude"};
  EXPECT_EQ(await(agents().createAgent(elsewhere)), "Machine not found");
  machines.pool = false;
  EXPECT_EQ(await(agents().createAgent({.machineId = "machine-1", .engine = "claude"})),
            "Not connected to Build box yet.");
  machines.pool = true;
  machines.conns.clear();
  EXPECT_EQ(await(agents().createAgent({.machineId = "machine-1", .engine = "claude"})),
            "Could not reach Build box. Check its connection in Machines, then try again.");
  EXPECT_TRUE(host.requests("agent_create").empty());
}

TEST_F(CreationTest, AHeldCreationIsPolledEveryTwoSecondsUntilItsHoldWait) {
  auto attempt = std::make_shared<AgentCreationAttempt>(AgentCreationAttempt::Options{.holdWait = std::chrono::seconds(30)});
  json::object held{{"state", "pending"}, {"held", json::object{{"detail", "Waiting for a free slot"}}}};
  held["creationId"] = attempt->creationId;
  host.script("agent_create", held);
  for (int i = 0; i < 20; ++i) host.script("agent_create_status", held);
  auto creating = agents().createAgent({.machineId = "machine-1", .engine = "claude", .attempt = attempt});
  settle();
  advance(std::chrono::seconds(40));
  EXPECT_EQ(await(creating), "Waiting for a free slot");
  EXPECT_EQ(host.requests("agent_create").size(), 1u);
  EXPECT_EQ(host.requests("agent_create_status").size(), 15u);
}

TEST_F(CreationTest, AnUnsupportedLaunchModelIsDroppedOnce) {
  auto attempt = std::make_shared<AgentCreationAttempt>(
      AgentCreationAttempt::Options{.launchModel = LaunchModel{.model = "opus", .effort = "high"}});
  host.script("agent_create", Refusal{"LAUNCH_MODEL_UNSUPPORTED", ""});
  auto creating = agents().createAgent({.machineId = "machine-1", .engine = "claude", .attempt = attempt});
  EXPECT_EQ(await(creating), std::nullopt);
  auto creates = host.requests("agent_create");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_TRUE(creates[0].contains("model"));
  EXPECT_FALSE(creates[1].contains("model"));
  EXPECT_FALSE(creates[1].contains("effort"));
  EXPECT_EQ(creates[0].at("creationId"), creates[1].at("creationId"));
}

TEST_F(CreationTest, ABlankPromptIsNotRememberedAsTheFirstMessage) {
  auto created = agents().createAgent({.machineId = "machine-1", .engine = "claude", .prompt = "   "});
  EXPECT_EQ(await(created), std::nullopt);
  auto agentId = host.agents().at(0).at("id").as_string();
  EXPECT_FALSE(agents().firstMessage("machine-1", std::string(agentId)));
  auto second = agents().createAgent({.machineId = "machine-1", .engine = "claude", .prompt = "fix the login"});
  EXPECT_EQ(await(second), std::nullopt);
  auto secondId = host.agents().at(1).at("id").as_string();
  EXPECT_EQ(agents().firstMessage("machine-1", std::string(secondId)), "fix the login");
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST_F(CreationTest, TheNewPaneGoesToTheTabAsked) {
  for (std::optional<std::string> tab : {std::optional<std::string>("tab-2"), std::optional<std::string>()}) {
    auto attempt = freshAttempt();
    std::string id = tab ? "a8" : "a9";
    host.script("agent_create", json::object{{"creationId", attempt->creationId},
                                             {"state", "created"},
                                             {"agent", agentJson(id, "s-" + id)}});
    AgentsState::CreateAgentArgs args{.machineId = "machine-1", .engine = "terminal", .attempt = attempt};
    args.swarmId = tab;
    EXPECT_EQ(await(agents().createAgent(args)), std::nullopt);
  }
  EXPECT_EQ(placed, (std::vector<std::string>{"machine-1/a8@tab-2", "machine-1/a9"}));
}

}  // namespace
}  // namespace corvane
