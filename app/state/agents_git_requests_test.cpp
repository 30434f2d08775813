#include <gtest/gtest.h>

#include "app/state/agents_loopback_test_support.h"
#include "app/ws/ws_frame.h"

namespace corvane {
namespace {

using testing::AgentsLoopbackFixture;
using testing::AgentsFixture;
using fake::ScriptedReply;
using std::chrono::milliseconds;

class GitRequestsTest : public AgentsLoopbackFixture {
 protected:
  // Lists a1 working in /src/app on `branch` with the daemon's git context.
  void listAgent(const std::string& session = "s1") {
    json::object a = testing::agentJson("a1", session);
    a["project"] = json::object{{"name", "app"}, {"cwd", "/src/app"}};
    a["gitContext"] = json::object{
        {"state", "workspace"},
        {"current", json::object{{"name", "app"}, {"cwd", "/src/app"}, {"branch", "fix-login"}}}};
    agents().replaceAgents(machine(), {Agent::fromJson(a)});
  }
  std::string status(const json::object& reply) {
    const auto* s = reply.if_contains("status");
    return s && s->is_string() ? std::string(s->get_string()) : "";
  }
};

TEST_F(GitRequestsTest, GitProjectOfAnotherMachine) {
  daemon.reply("git_project_info", ScriptedReply::with({{"root", "/src/app"}}));
  EXPECT_TRUE(await(agents().readGitProject("machine-1", "/src/app")).contains("root"));
  EXPECT_FALSE(daemon.receivedOfType("git_project_info").back().at("payload").as_object().contains("refresh"));
  await(agents().readGitProject("machine-1", "/src/app", true));
  EXPECT_EQ(daemon.receivedOfType("git_project_info").back().at("payload").at("refresh"), json::value(true));

  daemon.reply("git_project_info", ScriptedReply::refusal("NOT_A_REPO"));
  EXPECT_EQ(await(agents().readGitProject("machine-1", "/src/app")).at("error"), "UNAVAILABLE");
  EXPECT_EQ(await(agents().readGitProject("gone", "/src/app")).at("error"), "UNAVAILABLE");
  machines.table["machine-1"].needsLink = true;
  const auto sent = daemon.receivedOfType("git_project_info").size();
  EXPECT_EQ(await(agents().readGitProject("machine-1", "/src/app")).at("error"), "UNAVAILABLE");
  EXPECT_EQ(daemon.receivedOfType("git_project_info").size(), sent);
}

TEST_F(GitRequestsTest, GitProjectOfThisComputerIsReadHere) {
  machines.table["machine-1"].thisComputer = true;
  EXPECT_EQ(await(agents().readGitProject("machine-1", "/no/such/folder/here")).at("error"), "PROJECT_UNAVAILABLE");
  EXPECT_EQ(await(agents().readGitProject("machine-1", ::testing::TempDir())).at("error"), "UNAVAILABLE");
  EXPECT_TRUE(daemon.receivedOfType("git_project_info").empty());
}

TEST_F(GitRequestsTest, PullRequestCarriesTheProjectItIsAbout) {
  listAgent();
  const json::object identity{{"cwd", "/src/app"}, {"branch", "fix-login"}, {"remote", nullptr}};
  daemon.reply("git_pull_request", ScriptedReply::with({{"status", "open"}, {"context", identity}}));
  EXPECT_EQ(status(await(agents().readAgentPullRequest("machine-1", "a1"))), "open");
  EXPECT_EQ(daemon.receivedOfType("git_pull_request").back().at("payload").at("context"), identity);

  json::object other = identity;
  other["branch"] = "main";
  daemon.reply("git_pull_request", ScriptedReply::with({{"status", "open"}, {"context", other}}));
  EXPECT_EQ(status(await(agents().readAgentPullRequest("machine-1", "a1"))), "unavailable");
  daemon.reply("git_pull_request", ScriptedReply::with({{"status", "open"}}));
  EXPECT_EQ(status(await(agents().readAgentPullRequest("machine-1", "a1"))), "unavailable");
  daemon.reply("git_pull_request", ScriptedReply::refusal("GH_MISSING"));
  EXPECT_EQ(status(await(agents().readAgentPullRequest("machine-1", "a1"))), "unavailable");
  EXPECT_EQ(status(await(agents().readAgentPullRequest("machine-1", "a9"))), "unavailable");

  // A context without a branch to show identifies nothing: not asked.
  json::object detached = testing::agentJson("a2", "s2");
  detached["gitContext"] = json::object{{"state", "uncertain"}};
  agents().replaceAgents(machine(), {Agent::fromJson(detached)});
  const auto sent = daemon.receivedOfType("git_pull_request").size();
  EXPECT_EQ(status(await(agents().readAgentPullRequest("machine-1", "a2"))), "unavailable");
  EXPECT_EQ(daemon.receivedOfType("git_pull_request").size(), sent);
}

TEST_F(GitRequestsTest, HistoryOfAnotherConversationIsDropped) {
  listAgent();
  daemon.reply("git_pull_request", ScriptedReply::with({{"status", "history"}, {"entries", json::array{}}}));
  EXPECT_EQ(status(await(agents().readAgentGitHistory("machine-1", "a1", 20))), "history");
  const json::object payload = daemon.receivedOfType("git_pull_request").back().at("payload").as_object();
  EXPECT_EQ(payload.at("history"), json::value(true));
  EXPECT_EQ(payload.at("offset").to_number<int64_t>(), 20);

  daemon.reply("git_pull_request", ScriptedReply::with({{"status", "history"}}));
  auto reading = agents().readAgentGitHistory("machine-1", "a1", 0);
  listAgent("s2");  // a new session while the reading runs
  EXPECT_EQ(status(await(reading)), "unavailable");
}

// Answers every request at once with `reply`, on the virtual clock.
class ScriptedConn final : public MachineConn {
 public:
  Future<json::object> request(const std::string& type, json::object payload, Duration timeout) override {
    sent.push_back({type, std::move(payload), timeout});
    if (refuse) return Future<json::object>::failed(WsRequestFailure(type + "_result", "BUSY", std::nullopt, {}));
    return Future<json::object>::ready(reply);
  }
  Future<void> waitUntilReady(Duration) override { return readyVoid(); }
  bool isReady() const override { return true; }
  bool isClosed() const override { return false; }
  bool trustedPipeMissing() const override { return false; }
  WsTransportKind kind() const override { return WsTransportKind::localPlaintext; }
  void wake(const std::string&) override {}
  Future<void> forceReconnect() override { return readyVoid(); }
  Future<bool> sendTerminalFrame(const std::string&, json::object) override { return Future<bool>::ready(true); }

  struct Sent {
    std::string type;
    json::object payload;
    Duration timeout;
  };
  json::object reply;
  bool refuse = false;
  std::vector<Sent> sent;
};

class SessionSearchTest : public AgentsFixture {
 protected:
  SessionSearchTest() { machines.machineConns["remote"] = conn; }
  std::optional<std::size_t> hitCount(Future<std::optional<std::vector<SessionContentHit>>> f) {
    while (!f.isComplete()) loop.advance(milliseconds(50));
    auto hits = f.value();
    return hits ? std::optional(hits->size()) : std::nullopt;
  }
  std::shared_ptr<ScriptedConn> conn = std::make_shared<ScriptedConn>();
  const json::array oneHit{json::object{{"agentId", "a1"}, {"sessionId", "s1"}}};
};

TEST_F(SessionSearchTest, AsksAgainWhileTheDaemonIsStillFinding) {
  conn->reply = {{"ready", false}, {"hits", oneHit}};
  EXPECT_EQ(hitCount(agents().searchSessions("remote", "login")), 1u);
  ASSERT_EQ(conn->sent.size(), 20u);  // 4 s in rounds of 200 ms
  EXPECT_EQ(conn->sent.front().timeout, std::chrono::seconds(4));
  EXPECT_EQ(conn->sent.back().timeout, milliseconds(200));  // the rest of the budget
  const json::object& payload = conn->sent.front().payload;
  EXPECT_EQ(payload.at("query"), "login");
  EXPECT_EQ(payload.at("limit").to_number<int64_t>(), 30);
  EXPECT_FALSE(payload.contains("from"));
}

TEST_F(SessionSearchTest, Answers) {
  struct Case {
    const char* what;
    json::object reply;
    bool refuse;
    std::optional<std::size_t> hits;
    std::size_t requests;
  };
  std::vector<Case> cases = {
      {"ready", {{"ready", true}, {"hits", oneHit}}, false, 1, 1},
      {"sessions could not be found", {{"ready", false}, {"discoveryError", true}, {"hits", oneHit}}, false, 1, 1},
      {"an error answers the hits before it", {{"error", "BUSY"}, {"hits", oneHit}}, false, std::nullopt, 1},
      {"a failed request answers the hits before it", {}, true, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    conn->sent.clear();
    conn->reply = c.reply;
    conn->refuse = c.refuse;
    EXPECT_EQ(hitCount(agents().searchSessions("remote", "login")), c.hits) << c.what;
    EXPECT_EQ(conn->sent.size(), c.requests) << c.what;
  }

  // Still finding, then an error: the hits of the round before.
  conn->refuse = false;
  conn->reply = {{"ready", false}, {"hits", oneHit}};
  auto search = agents().searchSessions("remote", "login");
  loop.runUntilIdle();
  conn->reply = {{"error", "BUSY"}};
  EXPECT_EQ(hitCount(std::move(search)), 1u);

  conn->sent.clear();
  EXPECT_EQ(hitCount(agents().searchSessions("remote", "login", std::nullopt, milliseconds(150))), std::nullopt);
  EXPECT_TRUE(conn->sent.empty());  // no room for one round

  conn->reply = {{"hits", oneHit}};
  const WallTime from{milliseconds(1000)};
  const WallTime to{milliseconds(5000)};
  hitCount(agents().searchSessions("remote", "login", AgentsState::SearchRange{from, to}));
  EXPECT_EQ(conn->sent.back().payload.at("from").to_number<int64_t>(), 1000);
  EXPECT_EQ(conn->sent.back().payload.at("to").to_number<int64_t>(), 5000);

  conn->sent.clear();
  machines.table["remote"].nodeOnline = false;
  EXPECT_EQ(hitCount(agents().searchSessions("remote", "login")), std::nullopt);
  EXPECT_TRUE(conn->sent.empty());
}

using InstructionsGateTest = AgentsFixture;

TEST_F(InstructionsGateTest, FirstMatchWins) {
  auto ready = [](AgentMachineFacts f) {
    f.capabilitiesKnown = true;
    f.agentInstructions = true;
    return f;
  };
  machines.table["own"] = ready(machines.table["own"]);
  machines.table["remote"] = ready(machines.table["remote"]);
  EXPECT_EQ(agents().instructionsGate("remote"), std::nullopt);
  EXPECT_EQ(agents().instructionsGate("gone"), "NOT_READY");

  struct Case {
    const char* what;
    std::function<void()> change;
    std::optional<std::string> gate;
  };
  std::vector<Case> cases = {
      {"shared", [this] { machines.table["remote"].shared = true; }, "OWNER_REQUIRED"},
      {"through a share", [this] { machines.table["remote"].share = MachineShare{}; },
       "OWNER_REQUIRED"},
      {"capabilities unknown", [this] { machines.table["remote"].capabilitiesKnown = false; },
       "NOT_READY"},
      {"no instructions there", [this] { machines.table["remote"].agentInstructions = false; },
       "UNSUPPORTED"},
      {"this computer not read yet", [this] { machines.table["own"].capabilitiesKnown = false; },
       "NOT_READY"},
      {"this computer too old", [this] { machines.table["own"].agentInstructions = false; },
       "UPDATE_HERE"},
  };
  const auto table = machines.table;
  for (const Case& c : cases) {
    machines.table = table;
    c.change();
    EXPECT_EQ(agents().instructionsGate("remote"), c.gate) << c.what;
  }
  EXPECT_EQ(AgentsState::shortId("123456789"), "12345678");
  EXPECT_EQ(AgentsState::shortId("12345678"), "12345678");
}

using CloudScrollTest = AgentsFixture;

TEST_F(CloudScrollTest, TheFocusedCloudViewTakesTheDialsScroll) {
  std::vector<std::string> scrolled;
  auto remove = agents().registerCloudScroll("own", "c1", [&](int64_t phase, int64_t dy, int64_t velocity) {
    scrolled.push_back(std::to_string(phase) + " " + std::to_string(dy) + " " + std::to_string(velocity));
  });
  json::object scroll{{"phase", "up"}, {"dy", 12.6}, {"velocity", -3}};
  handle("own", testing::eventFrame("dial_scroll", scroll));
  EXPECT_TRUE(scrolled.empty());  // no pane focused: the device side scrolls
  EXPECT_EQ(calls, (std::vector<std::string>{"device dial_scroll own"}));

  focusedPane = std::pair<std::string, std::string>("own", "c1");
  calls.clear();
  handle("own", testing::eventFrame("dial_scroll", scroll));
  EXPECT_EQ(scrolled, (std::vector<std::string>{"2 13 -3"}));
  EXPECT_TRUE(calls.empty());

  json::object swarmScroll = scroll;
  swarmScroll["superTabId"] = "t1";
  handle("own", testing::eventFrame("dial_scroll", swarmScroll));
  EXPECT_EQ(scrolled.size(), 1u);  // a Swarm's scroll is not the pane's

  auto replaced = agents().registerCloudScroll("own", "c1", [&](int64_t, int64_t, int64_t) { scrolled.push_back("new"); });
  remove();  // no longer the stored one: keeps the new handler
  handle("own", testing::eventFrame("dial_scroll", scroll));
  EXPECT_EQ(scrolled.back(), "new");
  replaced();
  calls.clear();
  handle("own", testing::eventFrame("dial_scroll", scroll));
  EXPECT_EQ(calls, (std::vector<std::string>{"device dial_scroll own"}));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

using testing::AgentsLoopbackFixture;
using fake::ScriptedReply;

class NewWorkFolderTest : public AgentsLoopbackFixture {};

TEST_F(NewWorkFolderTest, AGitFolderGetsAPlaceholderWorktreeAndOthersNoRequest) {
  daemon.reply("git_project_info",
               ScriptedReply::with({{"isGit", true},
                                    {"branch", "main"},
                                    {"branches", json::array{json::object{{"ref", "refs/heads/main"}, {"name", "main"}}}}}));
  auto git = await(agents().newWorkFolder("machine-1", "/src/shop"));
  ASSERT_TRUE(git);
  EXPECT_EQ(git->folder, "/src/shop");
  ASSERT_TRUE(git->request);
  EXPECT_TRUE(git->request->worktree);
  EXPECT_TRUE(git->request->placeholder);
  EXPECT_EQ(git->request->branchRef, "refs/heads/main");
  ASSERT_TRUE(git->request->branchName);
  EXPECT_NE(*git->request->branchName, "main");

  daemon.reply("git_project_info", ScriptedReply::with({{"isGit", false}}));
  auto plain = await(agents().newWorkFolder("machine-1", "/src/notes"));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->request);

  daemon.reply("git_project_info", ScriptedReply::with({{"error", "INVALID_PATH"}}));
  EXPECT_FALSE(await(agents().newWorkFolder("machine-1", "/nowhere")));
}

}  // namespace
}  // namespace corvane
