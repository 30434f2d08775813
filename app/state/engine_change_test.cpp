#include "app/state/engine_change.h"

#include <gtest/gtest.h>

#include "app/state/agents_loopback_test_support.h"
#include "app/state/handoff_texts.h"
#include "tools/fake_daemon/fake_engine_change_requests.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace json = boost::json;

// A workspace of tabs in memory that records what the change asks of it.
class RecordingChangeHost final : public EngineChangeHost {
 public:
  std::vector<SwarmPtr> tabs() const override { return tabList; }
  std::optional<std::string> activeTabId() const override { return active; }
  Future<void> detachSession(TerminalPanePtr pane) override {
    calls.push_back("detach " + std::to_string(pane->id));
    if (onDetach) onDetach(pane);
    return readyVoid();
  }
  void attachSession(TerminalPanePtr pane, bool byPerson) override {
    calls.push_back("attach " + std::to_string(pane->id) + (byPerson ? " person" : " automatic"));
  }
  bool deskSynced() const override { return true; }
  bool mayReidentify(const Swarm& tab) const override { return tab.kind == kCorvaneTabKind; }
  void reidentifyTab(const SwarmPtr& tab) override { calls.push_back("new desk id " + tab->id); }
  void moveFinderRoot(const std::string& m, const std::string& from, const std::string& to) override {
    calls.push_back("finder " + m + " " + from + " " + to);
  }
  void persistLayout() override { calls.push_back("persist"); }
  void rememberLaunch(const std::string& engine, const std::optional<std::string>&) override {
    calls.push_back("launch " + engine);
  }
  bool isSwarmBuddy(const std::string&, const std::string& agentId) const override { return buddies.contains(agentId); }

  std::vector<SwarmPtr> tabList;
  std::optional<std::string> active;
  std::set<std::string> buddies;
  std::vector<std::string> calls;
  std::function<void(const TerminalPanePtr&)> onDetach;
};

json::object oldAgentJson(const std::string& mode = "auto") {
  json::object a = testing::agentJson("a1", "session-a1", "fix-login");
  a["createdAt"] = "2026-03-01T10:00:00Z";
  a["project"] = json::object{{"name", "app"}, {"cwd", "/work/app"}};
  a["permissionMode"] = mode;
  return a;
}

class EngineChangeTest : public testing::AgentsLoopbackFixture {
 protected:
  void SetUp() override {
    AgentsLoopbackFixture::SetUp();
    useAgent(oldAgentJson());
    auto tab1 = std::make_shared<Swarm>("desk-1");
    tab1->panes = {std::make_shared<TerminalPane>(1, "machine-1", std::string("a1"))};
    tab1->titleMachineId = "machine-1";
    tab1->titleAgentId = "a1";
    auto web = std::make_shared<TerminalPane>(3, "machine-1", std::nullopt, PaneKind::web);
    web->ownerAgentId = "a1";
    auto tab2 = std::make_shared<Swarm>("desk-2");
    tab2->panes = {std::make_shared<TerminalPane>(2, "machine-1", std::string("a1")), web,
                   std::make_shared<TerminalPane>(4, "machine-1", std::string("other"))};
    tab2->focusedPaneId = 2;
    workspace.tabList = {tab1, tab2};
    workspace.active = "desk-2";
    workspace.onPaneActionHint = [this](const std::string& text) { hints.push_back(text); };
  }
  void TearDown() override {
    if (changes_) changes_->dispose();
    AgentsLoopbackFixture::TearDown();
  }
  void useAgent(json::object a) {
    host.setAgents({a, testing::agentJson("other", "session-other", "other")});
    agents().replaceAgents(machine(), {Agent::fromJson(a), testing::agentOf("other", "session-other", "other")});
  }
  EngineChanges& changes() {
    if (!changes_) changes_ = std::make_unique<EngineChanges>(agents(), machines, workspace, [this] { return epoch; });
    return *changes_;
  }
  std::optional<std::string> change(const std::string& engine, std::optional<std::string> profile = std::nullopt) {
    return await(changes().changeAgent("machine-1", "a1", engine, std::move(profile)));
  }
  std::vector<std::string> paneAgents() const {
    std::vector<std::string> out;
    for (const auto& tab : workspace.tabList) {
      for (const auto& p : tab->panes) out.push_back(p->agentId.value_or("-") + "/" + p->ownerAgentId.value_or("-"));
    }
    return out;
  }
  std::string changeId() const { return changes_->pending().begin()->second->changeId(); }

  fake::FakeEngineChangeHost changeHost{daemon, host};
  RecordingChangeHost workspace;
  std::vector<std::string> hints;

 private:
  std::unique_ptr<EngineChanges> changes_;
};

TEST_F(EngineChangeTest, ChangesToAnotherEngineAndMovesThePanes) {
  EXPECT_EQ(change("codex"), std::nullopt);

  auto prepared = changeHost.requests("agent_handoff_prepare");
  ASSERT_EQ(prepared.size(), 1u);
  const std::string id = std::string(prepared[0].at("changeId").as_string());
  EXPECT_EQ(prepared[0].at("agentId"), json::value("a1"));
  EXPECT_EQ(prepared[0].at("targetEngine"), json::value("codex"));

  auto closed = changeHost.requests("agent_close");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].at("mode"), json::value("now"));
  EXPECT_EQ(closed[0].at("changeId"), json::value(id));  // the handoff file was accepted
  EXPECT_EQ(closed[0].at("sessionId"), json::value("session-a1"));

  auto created = host.requests("agent_create");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].at("creationId"), json::value(id));
  EXPECT_EQ(created[0].at("engine"), json::value("codex"));
  EXPECT_EQ(created[0].at("cwd"), json::value("/work/app"));
  EXPECT_EQ(created[0].at("name"), json::value("fix-login"));
  EXPECT_EQ(created[0].at("permissionMode"), json::value("auto"));
  EXPECT_EQ(created[0].at("bypassPermission"), json::value(true));
  EXPECT_EQ(created[0].at("prompt"), json::value(agentHandoffFilePrompt("Claude", agentHandoffFile("a1", id), false)));
  EXPECT_FALSE(created[0].contains("codexHome"));

  auto completed = changeHost.requests("agent_handoff_complete");
  ASSERT_EQ(completed.size(), 1u);
  const std::string newId = std::string(completed[0].at("replacementId").as_string());
  EXPECT_NE(newId, "a1");
  EXPECT_EQ(completed[0].at("changeId"), json::value(id));

  // Every pane that showed or belonged to the old agent shows the new one.
  EXPECT_EQ(paneAgents(), (std::vector<std::string>{newId + "/-", newId + "/-", "-/" + newId, "other/-"}));
  EXPECT_EQ(workspace.tabList[0]->titleAgentId, newId);
  EXPECT_EQ(workspace.calls,
            (std::vector<std::string>{"detach 1", "detach 2", "finder machine-1 a1 " + newId, "new desk id desk-1",
                                      "persist", "launch codex", "attach 1 automatic", "attach 2 person"}));
  EXPECT_TRUE(changes().pending().empty());
  EXPECT_TRUE(hints.empty());
  const Agent* replacement = machine().agent(newId);
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(replacement->engine, "codex");
}

TEST_F(EngineChangeTest, RefusalsBeforeAnyRequest) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::string agentId;
    std::string engine;
    std::optional<std::string> profile;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"own engine", [] {}, "a1", "claude", std::nullopt, std::nullopt},
      {"own engine, default profile", [] {}, "a1", "claude", "default", std::nullopt},
      {"unknown agent", [] {}, "gone", "codex", std::nullopt, "This corvane is no longer available."},
      {"engine not offered", [] {}, "a1", "gemini", std::nullopt,
       "This agent is not supported by the installed corvane."},
      {"buddy", [this] { workspace.buddies = {"a1"}; }, "a1", "codex", std::nullopt,
       "A Buddy keeps its engine for now"},
      {"shared", [this] { machines.table["machine-1"].shared = true; }, "a1", "codex", std::nullopt,
       "Shared corvanes are view-only."},
      {"through a share",
       [this] { machines.table["machine-1"].share = MachineShare{}; }, "a1", "codex", std::nullopt,
       "On a computer shared with you, a corvane keeps the agent it started with. Start a new one."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    EXPECT_EQ(await(changes().changeAgent("machine-1", c.agentId, c.engine, c.profile)), c.expected);
    machines.table["machine-1"] = testing::connectedMachine("Build box");
    workspace.buddies.clear();
  }
  EXPECT_TRUE(changeHost.requests("agent_handoff_prepare").empty());
  EXPECT_TRUE(changes().pending().empty());

  json::object pair = oldAgentJson();
  pair["wyl"] = "ombrix/pair";
  useAgent(pair);
  EXPECT_EQ(change("codex"), "Open this collection in Companions before changing its agent.");
}

TEST(EngineChangeEngines, OpenCodeComesFirst) {
  FakeLoop loop;
  testing::FakeAgentsMachines machines;
  AgentsState agents(machines, AgentsNeighbours{});
  RecordingChangeHost host;
  EngineChanges changes(agents, machines, host, nullptr);
  Agent a = testing::agentOf("x", "s");
  EXPECT_EQ(changes.agentSwitchEngines("machine-1", a),
            (std::vector<std::string>{"opencode", "claude", "codex", "cursor", "pi", "omp", "hermes"}));
  a.wyl = "ombrix/pair";
  EXPECT_EQ(changes.agentSwitchEngines("machine-1", a), (std::vector<std::string>{"opencode", "codex", "claude"}));
  a.wyl = "acme/env";
  EXPECT_EQ(changes.agentSwitchEngines("machine-1", a), (std::vector<std::string>{"claude"}));
  EXPECT_TRUE(sameAgentProfile(std::nullopt, "default"));
  EXPECT_FALSE(sameAgentProfile("/home/me/.codex-work", std::nullopt));
  changes.dispose();
  agents.dispose();
}

TEST_F(EngineChangeTest, PermissionModeTheTargetLacksBecomesAsk) {
  useAgent(oldAgentJson("acceptEdits"));
  EXPECT_EQ(change("codex", "default"), std::nullopt);
  auto created = host.requests("agent_create");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].at("permissionMode"), json::value("ask"));
  EXPECT_EQ(created[0].at("bypassPermission"), json::value(false));
  EXPECT_FALSE(created[0].contains("codexHome"));
}

TEST_F(EngineChangeTest, HeldHandoffIsAskedAgainWithTheSameChangeId) {
  changeHost.script("agent_handoff_prepare", json::object{{"error", "BUSY"}});
  EXPECT_EQ(change("codex"), "Preparing the handoff took too long. Try switching again.");
  EXPECT_TRUE(changeHost.requests("agent_close").empty());
  const std::string id = changeId();
  EXPECT_EQ(change("codex"), std::nullopt);
  auto prepared = changeHost.requests("agent_handoff_prepare");
  ASSERT_EQ(prepared.size(), 2u);
  EXPECT_EQ(prepared[1].at("changeId"), json::value(id));
}

TEST_F(EngineChangeTest, ConflictStartsANewChange) {
  changeHost.script("agent_handoff_prepare", json::object{{"error", "CHANGE_CONFLICT"}});
  EXPECT_EQ(change("codex"), "The conversation changed. Choose the agent again to start a new switch.");
  const std::string first = changeId();
  EXPECT_EQ(change("codex"), std::nullopt);
  auto prepared = changeHost.requests("agent_handoff_prepare");
  ASSERT_EQ(prepared.size(), 2u);
  EXPECT_NE(prepared[1].at("changeId"), json::value(first));
}

TEST_F(EngineChangeTest, FailedCloseStartsOverWithANewChange) {
  changeHost.script("agent_close", json::object{{"closed", false}, {"detail", "The terminal is busy."}});
  EXPECT_EQ(change("codex"), "The terminal is busy.");
  EXPECT_FALSE(changes().closing("machine-1", "a1"));
  EXPECT_EQ(change("codex"), std::nullopt);
  auto prepared = changeHost.requests("agent_handoff_prepare");
  ASSERT_EQ(prepared.size(), 2u);
  EXPECT_NE(prepared[0].at("changeId"), prepared[1].at("changeId"));
  EXPECT_EQ(changeHost.requests("agent_close").size(), 2u);

  useAgent(oldAgentJson());
  changeHost.script("agent_close", json::object{{"closed", false}, {"keptRunning", true}});
  EXPECT_EQ(change("codex"),
            "A Swarm Buddy keeps its agent. To use another agent, its person removes the Buddy and adds a new one.");
}

TEST_F(EngineChangeTest, UnfinishedCompletionResumesWithoutStoppingAgain) {
  changeHost.script("agent_handoff_complete", json::object{{"ok", false}, {"error", "BUSY"}});
  EXPECT_EQ(change("codex"), "The new agent started. Choose it again to finish the switch.");
  EXPECT_TRUE(changes().closing("machine-1", "a1"));
  EXPECT_EQ(change("opencode"), "Check the pending switch to codex before choosing another agent.");
  const std::vector<std::string> before = paneAgents();
  EXPECT_EQ(before.front(), "a1/-");

  EXPECT_EQ(change("codex"), std::nullopt);
  EXPECT_EQ(changeHost.requests("agent_handoff_prepare").size(), 1u);
  EXPECT_EQ(changeHost.requests("agent_close").size(), 1u);
  EXPECT_EQ(host.requests("agent_create").size(), 1u);  // the same creation, already answered
  EXPECT_EQ(changeHost.requests("agent_handoff_complete").size(), 2u);
  EXPECT_NE(paneAgents().front(), "a1/-");
}

TEST_F(EngineChangeTest, UnsupportedCompletionCountsAsDone) {
  changeHost.script("agent_handoff_complete", json::object{{"error", "UNSUPPORTED"}});
  EXPECT_EQ(change("codex"), std::nullopt);
  EXPECT_TRUE(changes().pending().empty());
}

TEST_F(EngineChangeTest, RefusedCreationKeepsTheChange) {
  host.script("agent_create", fake::FakeAgentHost::Refusal{"ENGINE_MISSING", "Codex is not installed"});
  auto failure = change("codex");
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(changes().pending().size(), 1u);
  EXPECT_EQ(paneAgents().front(), "a1/-");
}

TEST_F(EngineChangeTest, ClosedPaneLeavesTheReplacementRunning) {
  workspace.tabList.clear();
  EXPECT_EQ(change("codex"), "The original pane was closed. Open the new agent from Corvane Monitor.");
  EXPECT_EQ(host.requests("agent_create").size(), 1u);
  EXPECT_EQ(changeHost.requests("agent_handoff_complete").size(), 1u);
}

TEST_F(EngineChangeTest, SignOutDuringThePaneStepEndsTheRun) {
  workspace.onDetach = [this](const TerminalPanePtr&) { ++epoch; };
  EXPECT_EQ(change("codex"), "This switch is no longer active.");
  EXPECT_EQ(paneAgents().front(), "a1/-");
}

TEST_F(EngineChangeTest, ChangedConversationIsRefused) {
  changeHost.script("agent_handoff_prepare", json::object{{"error", "BUSY"}});
  EXPECT_TRUE(change("codex").has_value());
  json::object later = oldAgentJson();
  later["sessionId"] = "session-2";
  useAgent(later);
  EXPECT_EQ(change("codex"), "The conversation changed. Reopen Change agent.");
}

TEST_F(EngineChangeTest, HistoryHandoffWhenTheDaemonHasNoFiles) {
  changeHost.script("agent_handoff_prepare", json::object{{"error", "UNSUPPORTED"}});
  changeHost.setRecent(json::object{{"asks", json::array{"Fix the login"}},
                                    {"events", json::array{json::object{{"kind", "summary"}, {"text", "Done"}}}}});
  EXPECT_EQ(change("codex"), std::nullopt);
  auto created = host.requests("agent_create");
  ASSERT_EQ(created.size(), 1u);
  auto prompt = agentSwitchHandoff("claude", json::object{{"asks", json::array{"Fix the login"}},
                                                          {"events", json::array{json::object{{"kind", "summary"},
                                                                                              {"text", "Done"}}}}});
  EXPECT_EQ(created[0].at("prompt"), json::value(*prompt));
  auto closed = changeHost.requests("agent_close");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_FALSE(closed[0].contains("changeId"));
  EXPECT_TRUE(hints.empty());
}

TEST_F(EngineChangeTest, HintsWhenNoHistoryReachesTheReplacement) {
  struct Case {
    const char* name;
    json::object prepare;
    std::string hint;
  };
  const std::vector<Case> cases = {
      {"nothing to hand off",
       json::object{{"agentId", "a1"}, {"file", nullptr}, {"cwd", "/work/app"}, {"gitRepo", false},
                    {"degraded", json::array{}}},
       agentSwitchNoHistoryHint("Claude", "Codex")},
      {"no history could be read", json::object{{"error", "UNSUPPORTED"}},
       agentSwitchHandoffFailedHint("Claude", "Codex")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useAgent(oldAgentJson());
    for (auto& tab : workspace.tabList) {
      for (auto& p : tab->panes) {
        if (p->agentId && *p->agentId != "other") p->agentId = "a1";
      }
    }
    hints.clear();
    changeHost.script("agent_handoff_prepare", c.prepare);
    EXPECT_EQ(change("codex"), std::nullopt);
    EXPECT_EQ(hints, (std::vector<std::string>{c.hint}));
    EXPECT_FALSE(host.requests("agent_create").back().contains("prompt"));
  }
}

}  // namespace
}  // namespace corvane
