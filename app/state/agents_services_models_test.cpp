#include <gtest/gtest.h>

#include "app/core/agent_preference.h"
#include "app/platform/environment.h"
#include "app/platform/file_system.h"
#include "app/state/agents_services.h"
#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

TEST(AgentsServicesModels, AnEssentialIsMadeWithTheEngineTheUserChoseForIt) {
  MachinesFixture f;
  f.withAgents = true;
  f.userState = &f.document;
  f.document.values[kAgentPreferencesKey] = R"({"enginesByCorvane":{"ombrix/memories":"claude"}})";
  f.service->list({listedMachine("m-local", "online", "0123456789abcdef")});
  f.started();
  f.connectAll();
  f.pool->replies["wyl_list"] = json::object{{"wyl", json::array{json::object{{"id", "ombrix/memories"},
                                                                             {"name", "Memories"},
                                                                             {"engine", "codex"},
                                                                             {"installed", true}}}}};
  TempDir home;
  FakeEnvironment environment{{{"HOME", home.path()}}};
  f.agents->localPreparation.environment = &environment;
  auto opening = f.app->essential("ombrix/memories")->open();
  f.loop.runUntilIdle();
  FakeMachineConn& conn = *f.pool->conn("m-local");
  const SentRequest* create = nullptr;
  for (const SentRequest& r : conn.requests) {
    if (r.type == "agent_create") create = &r;
  }
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->payload.at("engine"), "claude");
  EXPECT_FALSE(create->payload.contains("prompt"));  // the entry's message is for opencode only
  conn.timeOutHeld();
  f.loop.runUntilIdle();
  conn.timeOutHeld();
  f.loop.runUntilIdle();
  EXPECT_TRUE(opening.isComplete());
}

TEST(AgentsServicesModels, TheModelsMenuReadsTheOwnMachinesAndForgetsWithTheWorkspace) {
  MachinesFixture f;
  f.withAgents = true;
  f.service->list({listedMachine("m-local", "online", "0123456789abcdef"), listedMachine("m1")});
  f.started();
  f.pool->replies["usage_read"] = json::object{
      {"providers", json::array{json::object{{"provider", "codex"},
                                             {"outcome", "answered"},
                                             {"httpStatus", 200},
                                             {"account", "acct"},
                                             {"body", json::object{{"rate_limit",
                                                                    json::object{{"primary_window",
                                                                                  json::object{{"used_percent", 25}}}}}}}}}}};
  f.connectAll();
  ModelsMenuController* menu = f.app->modelsMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu, f.app->modelsMenu());
  menu->refresh().ignore();
  f.loop.runUntilIdle();
  std::vector<SubscriptionRow> rows = menu->rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].local);
  EXPECT_EQ(rows[0].machines.size(), 1u);  // m1 reads the same account
  EXPECT_EQ(rows[0].status, "75% remaining");
  agentsServicesOf(*f.app)->clearStores();
  EXPECT_TRUE(menu->rows().empty());
}

}  // namespace
}  // namespace corvane
