#include <gtest/gtest.h>

#include "app/state/agents_loopback_test_support.h"

namespace corvane {
namespace {

using testing::AgentsLoopbackFixture;
using testing::agentJson;

json::object sourceAgent(const std::string& id, const std::string& engine) {
  json::object a = agentJson(id, "s-" + id, "Atlas");
  a["engine"] = engine;
  a["project"] = json::object{{"name", "shop"}, {"cwd", "/home/ada/shop"}};
  return a;
}

class CloneTest : public AgentsLoopbackFixture {
 protected:
  void list(std::vector<json::object> listed) {
    host.setAgents(listed);
    std::vector<Agent> agentsListed;
    for (const auto& a : listed) agentsListed.push_back(Agent::fromJson(a));
    agents().replaceAgents(machine(), agentsListed);
  }
};

TEST_F(CloneTest, TheSourcesSettingsWithAnEmptyConversation) {
  json::object codex = sourceAgent("a1", "codex");
  codex["codexHome"] = "/home/ada/.codex-work";
  codex["permissionMode"] = "plan";
  codex["bypassPermission"] = false;
  json::object terminal = agentJson("t1", "s-t1", "Shell");
  terminal["engine"] = "terminal";
  list({codex, terminal});

  // The machine's support for Codex profiles is not asked for a clone.
  EXPECT_EQ(await(agents().cloneAgent("machine-1", "a1")), std::nullopt);
  EXPECT_EQ(await(agents().cloneAgent("machine-1", "t1")), std::nullopt);
  auto creates = host.requests("agent_create");
  ASSERT_EQ(creates.size(), 2u);
  const json::object& copy = creates[0];
  EXPECT_EQ(copy.at("engine").as_string(), "codex");
  EXPECT_EQ(copy.at("cwd").as_string(), "/home/ada/shop");
  EXPECT_EQ(copy.at("codexHome").as_string(), "/home/ada/.codex-work");
  EXPECT_EQ(copy.at("permissionMode").as_string(), "plan");
  EXPECT_FALSE(copy.at("bypassPermission").as_bool());
  EXPECT_EQ(copy.at("name").as_string(), "Atlas - clone");
  EXPECT_FALSE(copy.contains("resumeSessionId"));
  // A plain terminal without a folder: no name, no bypass unless asked.
  const json::object& shell = creates[1];
  EXPECT_EQ(shell.at("engine").as_string(), "terminal");
  EXPECT_FALSE(shell.contains("cwd"));
  EXPECT_FALSE(shell.contains("name"));
  EXPECT_FALSE(shell.at("bypassPermission").as_bool());
  EXPECT_EQ(machine().agents().size(), 4u);
}

TEST_F(CloneTest, Refusals) {
  json::object noEngine = agentJson("e1", "s-e1", "Nobody");
  noEngine.erase("engine");
  json::object grid = sourceAgent("g1", "claude");
  grid["grid"] = json::object{{"model", "qwen-coder"}};
  json::object noFolder = agentJson("f1", "s-f1", "Drifter");
  list({noEngine, grid, noFolder});
  struct Case {
    std::string agentId;
    std::string text;
  };
  std::vector<Case> cases = {
      {"e1", "Nobody has no engine to clone."},
      {"g1", "Atlas runs on a grid; cloning a grid corvane is not supported."},
      {"f1", "Drifter has no project folder to clone into."},
      {"gone", "The source corvane is no longer available."},
  };
  for (const Case& c : cases) EXPECT_EQ(await(agents().cloneAgent("machine-1", c.agentId)), c.text) << c.agentId;
  machines.table["machine-1"].shared = true;
  EXPECT_EQ(await(agents().cloneAgent("machine-1", "f1")), "Shared corvanes are view-only.");
  EXPECT_EQ(await(agents().cloneAgent("elsewhere", "f1")), "Machine not found");
  EXPECT_TRUE(host.requests("agent_create").empty());
}

}  // namespace
}  // namespace corvane
