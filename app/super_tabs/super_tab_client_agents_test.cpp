#include <gtest/gtest.h>

#include "app/core/memory_store_test_support.h"
#include "app/super_tabs/super_tab_client.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace super_tab_testing;
namespace json = boost::json;

json::object agentPart(const std::string& id, const std::string& name, const std::string& corvaneId,
                       const std::string& contributor) {
  return {{"key", id},
          {"version", 1},
          {"data",
           {{"id", id}, {"name", name}, {"machineId", "m1"}, {"corvaneId", corvaneId}, {"contributorId", contributor},
            {"configuration", json::object()}}}};
}

// Swarm t1: agent a1 (k1, p1's) leads project "App"; a2 (k2, p1's),
// a3 (k3, another contributor's) and a4 (k4, p1's, shown with an empty
// display name) do not lead.
json::object agentsSwarm() {
  json::object doc = partsDocument("t1", {}, "c0", 10, {{"p1", "owner"}});
  doc["head"].as_object()["data"].as_object()["projects"] = json::array{
      json::object{{"id", "pr"}, {"name", "App"}, {"ownerId", "p1"}, {"leadConversationId", "lc"}}};
  doc["groups"] = json::array{groupPart("lc", 1, {{"projectId", "pr"}, {"leadId", "a1"}, {"agentIds", {"a1"}}})};
  doc["agents"] = json::array{agentPart("a1", "Lee", "k1", "p1"), agentPart("a2", "Dee", "k2", "p1"),
                              agentPart("a3", "Zed", "k3", "p9"), agentPart("a4", "Kay", "k4", "p1")};
  doc["agents"].as_array().back().as_object()["data"].as_object()["displayName"] = "";
  return doc;
}

class ClientAgentsTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  test_support::MemoryStore store;
  std::unique_ptr<SuperTabClient> client;

  ClientAgentsTest() {
    swarm.answer("/api/super-tabs/t1/parts", agentsSwarm());
    swarm.answer("/api/super-tabs/t1/changes", json::object{{"cursor", "c1"}});
    swarm.answer("/api/super-tabs/t1/commands", json::object{});
    SuperTabClientHooks hooks;
    hooks.call = swarm.call();
    hooks.store = &store;
    hooks.discoveryEvery = Duration::zero();
    hooks.localTimeZone = [] { return std::optional<std::string>(); };
    client = std::make_unique<SuperTabClient>(std::move(hooks), loop);
    client->bind("p1");
    client->open("t1").ignore();
    loop.runUntilIdle();
  }
  std::vector<std::string> renames() {
    std::vector<std::string> out;
    for (const auto& c : swarm.calls) {
      if (c.path != "/api/super-tabs/t1/commands") continue;
      const json::object& command = c.body->at("command").as_object();
      if (command.at("type") == "agent.rename") {
        out.push_back(std::string(command.at("agentId").as_string()) + "=" +
                      std::string(command.at("name").as_string()));
      }
    }
    return out;
  }
};

TEST_F(ClientAgentsTest, LeadProtectionHoldsForOpenAndReleasedSwarms) {
  ASSERT_TRUE(client->peek("t1") && client->peek("t1")->snapshot());
  EXPECT_EQ(client->leadProtectionReasonForCorvane("m1", "k1"),
            "Lee is the Product Manager of project App. Delete the project first.");
  EXPECT_EQ(client->leadCoordinatorForCorvane("m1", "k1"), "Product Manager");
  EXPECT_EQ(client->leadProtectionReasonForCorvane("m1", "k2"), std::nullopt);
  EXPECT_EQ(client->leadProtectionReasonForCorvane("m2", "k1"), std::nullopt);
  client->release("t1");
  loop.runUntilIdle();
  EXPECT_EQ(client->leadCoordinatorForCorvane("m1", "k1"), "Product Manager");
  // A new account forgets the released Swarms.
  client->bind("p2");
  EXPECT_EQ(client->leadCoordinatorForCorvane("m1", "k1"), std::nullopt);
}

TEST_F(ClientAgentsTest, ChosenNamesAreSentOnceTidied) {
  std::map<std::string, std::string> chosen{
      {"k1", "  Lee   the  lead "}, {"k2", "Dee"}, {"k3", "Zee"}, {"k4", "Kay"}};
  auto find = [&](const std::string&, const std::string& corvaneId) -> std::optional<std::string> {
    auto it = chosen.find(corvaneId);
    if (it == chosen.end()) return std::nullopt;
    return it->second;
  };
  auto synced = client->syncChosenNames(find);
  loop.runUntilIdle();
  ASSERT_TRUE(synced.isComplete());
  EXPECT_EQ(synced.value(), 2);
  // a2's name is already its own; a3 is another contributor's; a4 shows
  // its empty display name, as the Swarm draws it.
  EXPECT_EQ(renames(), (std::vector<std::string>{"a1=Lee the lead", "a4=Kay"}));
  auto again = client->syncChosenNames(find, std::nullopt, std::nullopt, std::string("t1"));
  loop.runUntilIdle();
  EXPECT_EQ(again.value(), 0);
  EXPECT_EQ(renames().size(), 2u);
}

TEST_F(ClientAgentsTest, AgentNamesChangeOnlyWhenTheTextMoves) {
  EXPECT_TRUE(client->agentNamesChanged("t1"));
  EXPECT_FALSE(client->agentNamesChanged("t1"));
  EXPECT_FALSE(client->agentNamesChanged("t9"));
  auto renamed = client->renameCorvaneAgent("m1", "k2", "Dora");
  loop.runUntilIdle();
  ASSERT_TRUE(renamed.isComplete());
  EXPECT_TRUE(renamed.value().empty());
  EXPECT_EQ(renames(), std::vector<std::string>{"a2=Dora"});
}

}  // namespace
}  // namespace corvane
