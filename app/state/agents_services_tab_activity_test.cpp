#include <gtest/gtest.h>

#include "app/state/agents_services.h"
#include "app/state/machines_test_support.h"
#include "app/state/workspace_state.h"

namespace corvane {
namespace {

using namespace machines_test;

TEST(AgentsServicesTabActivity, TheSidebarReadsThisComputerAndListsTheTabsPanes) {
  MachinesFixture f;
  f.withAgents = true;
  f.service->list({listedMachine("m-local", "online", "0123456789abcdef")});
  f.started();
  f.connectAll(json::array{json::object{{"id", "a1"},
                                        {"sessionId", "s1"},
                                        {"name", "Worker"},
                                        {"engine", "claude"},
                                        {"status", "active"},
                                        {"terminal", json::object{{"available", true}}}}});
  auto& w = dynamic_cast<WorkspaceState&>(f.app->workspaceFamily());
  w.assignAgentToPane(std::nullopt, "m-local", "a1", {}).ignore();
  f.loop.runUntilIdle();
  const std::string tabId = w.activeSwarm().id;
  std::unique_ptr<TabActivitySidebarState> sidebar = agentsServicesOf(*f.app)->makeTabActivitySidebar(tabId);
  ASSERT_EQ(sidebar->panes().size(), 1u);
  EXPECT_EQ(sidebar->panes()[0].agentId, "a1");
  sidebar->start();
  f.loop.runUntilIdle();
  FakeMachineConn& conn = *f.pool->conn("m-local");
  const SentRequest* asked = nullptr;
  for (const SentRequest& r : conn.requests) {
    if (r.payload.contains("action") && r.payload.at("action") == "tab_activity") asked = &r;
  }
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->payload.at("tabId"), json::value(tabId));
  ASSERT_TRUE(conn.answer(asked->type, json::object{{"corvanes", json::array{json::object{
                                                                   {"machineId", "m-local"},
                                                                   {"agentId", "a1"},
                                                                   {"state", "working"}}}}}));
  f.loop.runUntilIdle();
  ASSERT_TRUE(sidebar->rows());
  EXPECT_EQ(sidebar->rows()->at(0).state, TabCorvaneState::working);
  sidebar->dispose();
  conn.timeOutHeld();
  f.loop.runUntilIdle();
}

}  // namespace
}  // namespace corvane
