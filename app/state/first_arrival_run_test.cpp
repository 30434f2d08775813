#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/memory_store_test_support.h"
#include "app/state/agent_creation_attempt.h"
#include "app/state/first_arrival.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using test_support::MemoryStore;

// A workspace of tabs and panes with scripted engines, sessions and starts.
class ScriptedArrivalHost final : public FirstArrivalHost {
 public:
  explicit ScriptedArrivalHost(FakeLoop& loop) : loop_(loop) {}

  const Clock& clock() const override { return loop_.clock(); }
  bool signedIn() const override { return signedInNow; }
  int64_t epoch() const override { return epochNow; }
  std::optional<std::string> searchableLocalMachineId() const override { return local; }
  std::vector<ArrivalPane> allPanes() const override {
    std::vector<ArrivalPane> out;
    for (const auto& [id, panes] : tabs) out.insert(out.end(), panes.begin(), panes.end());
    return out;
  }
  std::string activeTabId() const override { return activeTab; }
  std::optional<std::vector<ArrivalPane>> tabPanes(const std::string& tabId) const override {
    auto it = tabs.find(tabId);
    if (it == tabs.end()) return std::nullopt;
    return it->second;
  }
  Future<std::optional<std::vector<ArrivalSearchHit>>> searchSessions(const std::string& machineId, WallTime from,
                                                                     WallTime to, Duration budget) override {
    log.push_back("search " + machineId);
    EXPECT_EQ(to - from, std::chrono::days(30));
    EXPECT_EQ(budget, std::chrono::seconds(15));
    return Future<std::optional<std::vector<ArrivalSearchHit>>>::ready(hits);
  }
  bool folderExists(const std::string& path) const override { return folders.count(path) != 0; }
  Future<void> probeEngines(const std::string& machineId) override {
    log.push_back("probe " + machineId);
    return readyVoid();
  }
  std::optional<ArrivalEngine> engine(const std::string&, const std::string& name) const override {
    auto it = engines.find(name);
    if (it == engines.end()) return std::nullopt;
    return it->second;
  }
  Future<std::string> prepareProjectFolder(const std::string& label, WallTime, const std::string& task) override {
    log.push_back("folder " + label + ": " + task);
    return Future<std::string>::ready("/home/u/corvanes/first");
  }
  Future<std::optional<std::string>> createAgent(const std::string& machineId, const std::string& engine,
                                                 const std::string& cwd,
                                                 std::shared_ptr<AgentCreationAttempt> attempt) override {
    log.push_back("create " + engine + " in " + cwd + " on " + machineId);
    attempts.push_back(attempt);
    return start(attempt);
  }
  Future<std::optional<std::string>> resumeConversation(const std::string& machineId, const ArrivalSession& session,
                                                        std::shared_ptr<AgentCreationAttempt> attempt) override {
    log.push_back("resume " + session.engine + " " + session.sessionId + " on " + machineId);
    attempts.push_back(attempt);
    return start(attempt);
  }
  void showStarterTask(int paneId, const std::string& task) override {
    log.push_back("task " + std::to_string(paneId) + ": " + task);
  }
  void focusPane(int paneId) override { log.push_back("focus " + std::to_string(paneId)); }
  void measureStarted() override { log.push_back("started"); }
  void measureReady(const std::string& machineId, const std::string& agentId) override {
    log.push_back("ready " + machineId + " " + agentId);
  }

  // How a start ends: the agent opens in the active tab, the answer is
  // lost (the request went out), it fails with a text, or it waits.
  enum class Start { opens, unconfirmed, fails, waits };
  Start next = Start::opens;
  // False: the started corvane's pane has not shown up yet.
  bool paneOpens = true;
  std::string startFailure = "Codex is not signed in on this computer.";
  Completer<std::optional<std::string>> held;

  FakeLoop& loop_;
  bool signedInNow = true;
  int64_t epochNow = 1;
  std::optional<std::string> local = "m-here";
  std::map<std::string, std::vector<ArrivalPane>> tabs{{"swarm-1", {}}};
  std::string activeTab = "swarm-1";
  std::optional<std::vector<ArrivalSearchHit>> hits;
  std::set<std::string> folders;
  std::map<std::string, ArrivalEngine> engines{{"claude", {true, true}}};
  std::vector<std::shared_ptr<AgentCreationAttempt>> attempts;
  std::vector<std::string> log;

 private:
  Future<std::optional<std::string>> start(const std::shared_ptr<AgentCreationAttempt>& attempt) {
    switch (next) {
      case Start::opens:
        attempt->agentId = "agent-1";
        attempt->complete(std::nullopt);
        if (paneOpens) tabs[activeTab].push_back({7, "m-here", "agent-1"});
        return Future<std::optional<std::string>>::ready(std::nullopt);
      case Start::unconfirmed:
        attempt->submitted = true;
        return Future<std::optional<std::string>>::ready(
            std::optional<std::string>("This computer has not confirmed the new corvane yet."));
      case Start::fails:
        attempt->complete(startFailure);
        return Future<std::optional<std::string>>::ready(std::optional<std::string>(startFailure));
      case Start::waits:
        held = Completer<std::optional<std::string>>();
        return held.future();
    }
    return Future<std::optional<std::string>>::ready(std::nullopt);
  }
};

struct ArrivalRig {
  FakeLoop loop;
  MemoryStore store;
  ScriptedArrivalHost host{loop};
  FirstArrival arrival{store};

  explicit ArrivalRig(bool downloads = false) {
    arrival.begin(downloads).ignore();
    loop.runUntilIdle();
  }
  std::optional<bool> runNow() { return finish(arrival.run(host)); }
  std::optional<bool> finish(Future<bool> f) {
    loop.runUntilIdle();
    if (!f.isComplete()) return std::nullopt;
    return f.value();
  }
};

TEST(FirstArrivalRun, StartsTheSignedInEngineInANewFolderAndPutsTheStarterTaskInItsComposer) {
  ArrivalRig r;
  EXPECT_EQ(r.runNow(), true);
  EXPECT_EQ(r.host.log, (std::vector<std::string>{
                            "started", "search m-here", "probe m-here",
                            "folder Claude Code: Make a small web page that shows today's date.",
                            "create claude in /home/u/corvanes/first on m-here",
                            "task 7: Make a small web page that shows today's date.", "focus 7",
                            "ready m-here agent-1"}));
  EXPECT_EQ(r.arrival.state(), "done");
  EXPECT_EQ(r.store.values[kFirstArrivalKey], "done");
  EXPECT_EQ(r.arrival.chosenEngine(), "claude");
  ASSERT_EQ(r.host.attempts.size(), 1u);
  EXPECT_EQ(r.host.attempts[0]->holdWait, std::chrono::seconds(600));
  EXPECT_EQ(r.arrival.run(r.host).value(), false) << "nothing is pending any more";
}

TEST(FirstArrivalRun, ResumesARecentCodexSessionInAnExistingFolderWithoutAStarterTask) {
  ArrivalRig r;
  r.host.engines = {{"codex", {true, std::nullopt}}};
  ArrivalSearchHit gone{ArrivalSearchHit::External{"codex", "s-gone"}, "/home/u/gone", "Old", WallTime(std::chrono::hours(1)), std::nullopt};
  ArrivalSearchHit here{ArrivalSearchHit::External{"codex", "s-1"}, "/home/u/site", "Site", std::nullopt,
                        r.loop.clock().wallNow() - std::chrono::hours(3)};
  r.host.hits = std::vector<ArrivalSearchHit>{gone, here};
  r.host.folders = {"/home/u/site"};
  EXPECT_EQ(r.runNow(), true);
  EXPECT_EQ(r.host.log, (std::vector<std::string>{"started", "search m-here", "probe m-here",
                                                  "resume codex s-1 on m-here", "focus 7", "ready m-here agent-1"}));
  ASSERT_TRUE(r.arrival.chosenSession());
  EXPECT_EQ(r.arrival.chosenSession()->cwd, "/home/u/site");
}

TEST(FirstArrivalRun, FailuresLeaveARetryStateWithTheirText) {
  struct Case {
    const char* name;
    std::function<void(ScriptedArrivalHost&)> setUp;
    const char* failure;
    const char* state;
  };
  const Case cases[] = {
      {"nothing installed, state agents", [](ScriptedArrivalHost& h) { h.engines.clear(); },
       "Choose an agent to start your first corvane.", "retry:agents"},
      {"the start fails", [](ScriptedArrivalHost& h) { h.next = ScriptedArrivalHost::Start::fails; },
       "Codex is not signed in on this computer.", "retry:agents"},
  };
  for (const Case& c : cases) {
    ArrivalRig r;
    c.setUp(r.host);
    EXPECT_EQ(r.runNow(), false) << c.name;
    EXPECT_EQ(r.arrival.state(), c.state) << c.name;
    EXPECT_EQ(r.store.values[kFirstArrivalKey], c.state) << c.name;
    EXPECT_EQ(r.arrival.error(), c.failure) << c.name;
    EXPECT_TRUE(r.arrival.canRetry()) << c.name;
  }
}

TEST(FirstArrivalRun, ThirtySecondsWithoutThisComputerFailsAndARetryRunsAgain) {
  ArrivalRig r;
  r.host.local.reset();
  Future<bool> running = r.arrival.run(r.host);
  EXPECT_FALSE(r.arrival.pending()) << "a run is in progress";
  r.loop.advance(std::chrono::milliseconds(29750));
  EXPECT_FALSE(running.isComplete());
  Future<bool> again = r.arrival.run(r.host);
  EXPECT_EQ(std::count(r.host.log.begin(), r.host.log.end(), "started"), 1) << "the run in progress is handed out";
  r.loop.advance(std::chrono::milliseconds(250));
  ASSERT_TRUE(running.isComplete());
  ASSERT_TRUE(again.isComplete());
  EXPECT_FALSE(running.value());
  EXPECT_EQ(r.arrival.state(), "retry:agents");
  EXPECT_EQ(r.arrival.error(), "This computer has not connected yet. Try again when it is connected.");

  r.host.local = "m-here";
  EXPECT_EQ(r.finish(r.arrival.retry(r.host)), true);
  EXPECT_EQ(r.arrival.state(), "done");
}

TEST(FirstArrivalRun, AnUnconfirmedStartIsRetriedAsAStatusCheckOfTheSameCreation) {
  ArrivalRig r;
  r.host.next = ScriptedArrivalHost::Start::unconfirmed;
  EXPECT_EQ(r.runNow(), false);
  EXPECT_EQ(r.arrival.state(), "check:agents");
  EXPECT_TRUE(r.arrival.checkingStatus());
  EXPECT_TRUE(r.arrival.canRetry()) << "the attempt is in memory";

  // After a restart the attempt is gone: no retry.
  FirstArrival restarted(r.store);
  restarted.restore().ignore();
  r.loop.runUntilIdle();
  EXPECT_FALSE(restarted.canRetry());
  EXPECT_EQ(restarted.error(), "The earlier start is not confirmed. Open corvanes to check whether it is running.");

  r.host.next = ScriptedArrivalHost::Start::opens;
  EXPECT_EQ(r.finish(r.arrival.retry(r.host)), true);
  ASSERT_EQ(r.host.attempts.size(), 2u);
  EXPECT_EQ(r.host.attempts[0], r.host.attempts[1]) << "the same attempt, so the same creation id";
  EXPECT_EQ(std::count(r.host.log.begin(), r.host.log.end(),
                       "folder Claude Code: Make a small web page that shows today's date."),
            1)
      << "the folder is reused";
}

TEST(FirstArrivalRun, ARetryAfterTheCorvaneStartedOnlyLooksForItsPane) {
  ArrivalRig r;
  r.host.paneOpens = false;
  EXPECT_EQ(r.runNow(), false);
  EXPECT_EQ(r.arrival.error(), "The corvane has not opened yet. Try again to check it.");
  r.host.tabs["swarm-1"] = {{7, "m-here", "agent-1"}};
  r.host.log.clear();
  EXPECT_EQ(r.finish(r.arrival.retry(r.host)), true);
  EXPECT_EQ(r.host.log, (std::vector<std::string>{"started", "task 7: Make a small web page that shows today's date.",
                                                  "focus 7", "ready m-here agent-1"}))
      << "no second creation";
}

TEST(FirstArrivalRun, ATabOfTwoPanesWithoutAKnownAgentIsNotOpened) {
  ArrivalRig r;
  r.host.next = ScriptedArrivalHost::Start::waits;
  Future<bool> running = r.arrival.run(r.host);
  r.loop.runUntilIdle();
  ASSERT_FALSE(running.isComplete());
  r.host.tabs["swarm-1"] = {{1, "m-here", std::nullopt}, {2, "m-here", std::nullopt}};
  r.host.held.complete(std::nullopt);
  EXPECT_EQ(r.finish(running), false);
  EXPECT_EQ(r.arrival.error(), "The corvane has not opened yet. Try again to check it.");
}

TEST(FirstArrivalRun, ARunThatNoLongerCountsEndsTheFlow) {
  struct Case {
    const char* name;
    std::function<void(ScriptedArrivalHost&)> during;
  };
  const Case cases[] = {
      {"another tab was chosen", [](ScriptedArrivalHost& h) { h.activeTab = "swarm-2"; }},
      {"the user signed out", [](ScriptedArrivalHost& h) { h.signedInNow = false; }},
      {"another account signed in", [](ScriptedArrivalHost& h) { ++h.epochNow; }},
  };
  for (const Case& c : cases) {
    ArrivalRig r;
    r.host.tabs["swarm-2"] = {};
    r.host.next = ScriptedArrivalHost::Start::waits;
    Future<bool> running = r.arrival.run(r.host);
    r.loop.runUntilIdle();
    c.during(r.host);
    r.host.held.complete(std::nullopt);
    EXPECT_EQ(r.finish(running), false) << c.name;
    EXPECT_EQ(r.arrival.state(), "done") << c.name;
    EXPECT_FALSE(r.arrival.error()) << c.name;
  }
}

TEST(FirstArrivalRun, OtherAgentsOnScreenOrTheCallersCheckEndTheFlowBeforeAnythingStarts) {
  {
    ArrivalRig r;
    r.host.tabs["swarm-1"] = {{1, "m-here", "someone-else"}};
    EXPECT_EQ(r.runNow(), false);
    EXPECT_EQ(r.arrival.state(), "done");
    EXPECT_TRUE(r.host.log.empty());
  }
  {
    ArrivalRig r;
    EXPECT_EQ(r.finish(r.arrival.run(r.host, [] { return false; })), false);
    EXPECT_EQ(r.arrival.state(), "done");
    EXPECT_TRUE(r.host.log.empty());
  }
}

}  // namespace
}  // namespace corvane
