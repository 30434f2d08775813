#include "app/state/grid_model_pictures.h"

#include <gtest/gtest.h>

#include "app/state/agents_loopback_test_support.h"

namespace corvane {
namespace {

namespace json = boost::json;
using fake::ScriptedReply;

GridModels reading(const std::string& name) {
  GridModels g;
  g.gridName = name;
  g.ok = true;
  return g;
}

TEST(GridPicturesTest, AdoptionIsGuardedByTheEpoch) {
  GridPictures pictures;
  int told = 0;
  pictures.addListener([&] { ++told; });
  const int64_t start = pictures.epochOf("m1");
  EXPECT_TRUE(pictures.adopt("m1", reading("one"), start));
  EXPECT_EQ(pictures["m1"]->gridName, "one");
  EXPECT_FALSE(pictures.adopt("m1", reading("late"), start));  // overtaken by an adoption
  EXPECT_EQ(pictures["m1"]->gridName, "one");
  const int64_t other = pictures.epochOf("m2");
  EXPECT_TRUE(pictures.adopt("m1", reading("pushed")));  // a push has no epoch
  EXPECT_TRUE(pictures.adopt("m2", reading("two"), other));  // other machines keep theirs

  const int64_t beforeClear = pictures.epochOf("m2");
  pictures.clear();
  EXPECT_EQ(pictures["m1"], nullptr);
  EXPECT_FALSE(pictures.adopt("m2", reading("stale"), beforeClear));
  EXPECT_EQ(told, 4);
  pictures.clear();  // nothing stored: nobody is told
  EXPECT_EQ(told, 4);
}

TEST(GridModelsTest, ReadsTheReply) {
  GridModels g = GridModels::fromReply(json::object{{"gridName", "home"},
                                                    {"models", json::array{json::object{{"id", "q"}}}},
                                                    {"localModelEngines", json::array{"opencode", 3}},
                                                    {"supportsModelLaunch", "yes"},
                                                    {"gridCli", "other"}});
  EXPECT_TRUE(g.ok);
  EXPECT_EQ(g.gridName, "home");
  EXPECT_EQ(g.models.size(), 1u);
  EXPECT_TRUE(g.canRunLocally("opencode"));
  EXPECT_FALSE(g.canRunLocally("claude"));
  EXPECT_FALSE(g.supportsModelLaunch);
  EXPECT_EQ(g.gridCli, std::nullopt);
  EXPECT_FALSE(GridModels::fromReply(json::object{{"error", "X"}}).ok);
  EXPECT_FALSE(GridModels::fromReply(json::object{}).canRunLocally("opencode"));
}

class GridModelReadsTest : public testing::AgentsLoopbackFixture {
 protected:
  void TearDown() override {
    reads.dispose();
    AgentsLoopbackFixture::TearDown();
  }
  void answer(const std::string& name) {
    daemon.reply("grid_models_list", ScriptedReply::with(json::object{{"gridName", name}, {"models", json::array{}}}));
  }
  std::vector<json::object> asked(const std::string& type) {
    std::vector<json::object> out;
    for (const json::object& f : daemon.received()) {
      if (f.at("type") != json::value(type)) continue;
      json::object payload = f.at("payload").as_object();
      payload.erase("requestId");
      out.push_back(std::move(payload));
    }
    return out;
  }

  GridPictures pictures;
  GridModelReads reads{machines, pictures};
};

TEST_F(GridModelReadsTest, OneReadInFlightPerMachine) {
  answer("home");
  auto first = reads.refreshGridModels("machine-1", true);
  auto second = reads.refreshGridModels("machine-1");
  EXPECT_EQ(await(first).gridName, "home");
  EXPECT_EQ(await(second).gridName, "home");
  auto sent = asked("grid_models_list");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("userAction"), json::value(true));
  EXPECT_EQ(pictures["machine-1"]->gridName, "home");
  EXPECT_TRUE(waitFor([&] { return !reads.reading("machine-1"); }));
}

TEST_F(GridModelReadsTest, AReadingAfterAClearIsGivenButNotStored) {
  answer("late");
  auto pending = reads.refreshGridModels("machine-1");
  pictures.clear();
  EXPECT_EQ(await(pending).gridName, "late");
  EXPECT_EQ(pictures["machine-1"], nullptr);
}

TEST_F(GridModelReadsTest, FailedReadKeepsTheLastGoodOne) {
  pictures.adopt("machine-1", reading("good"));
  daemon.reply("grid_models_list", ScriptedReply::refusal("GRID_DOWN"));
  GridModels failed = await(reads.refreshGridModels("machine-1"));
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(pictures["machine-1"]->gridName, "good");
  EXPECT_EQ(await(reads.readGridPicture("machine-1")).gridName, "good");
  EXPECT_FALSE(await(reads.gridModels("nowhere")).ok);
}

TEST_F(GridModelReadsTest, WakeAdoptsAndIsFollowed) {
  std::vector<std::string> followed;
  reads.followWake = [&](const std::string& m) { followed.push_back(m); };
  answer("awake");
  EXPECT_EQ(await(reads.wakeGridModels("machine-1", "qwen")).gridName, "awake");
  EXPECT_EQ(followed, (std::vector<std::string>{"machine-1"}));
  auto sent = asked("grid_models_list");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("wake"), json::value(json::array{"qwen"}));
}

TEST_F(GridModelReadsTest, LocalModelRequests) {
  for (const char* type : {"grid_fleet_models_list", "grid_fleet_model_start", "grid_fleet_model_stop",
                           "grid_fleet_model_download"}) {
    daemon.reply(type, ScriptedReply::with(json::object{{"ok", true}}));
  }
  await(reads.localModels("machine-1", false, true));
  await(reads.controlLocalModel("machine-1", "qwen", true, "home"));
  await(reads.controlLocalModel("machine-1", "qwen", false));
  await(reads.downloadLocalModel("machine-1", "qwen"));
  EXPECT_EQ(asked("grid_fleet_models_list").at(0), (json::object{{"refresh", false}, {"setup", true}}));
  EXPECT_EQ(asked("grid_fleet_model_start").at(0), (json::object{{"modelId", "qwen"}, {"grid", "home"}}));
  EXPECT_EQ(asked("grid_fleet_model_stop").at(0), (json::object{{"modelId", "qwen"}}));
  EXPECT_EQ(asked("grid_fleet_model_download").at(0), (json::object{{"modelId", "qwen"}}));
}

TEST_F(GridModelReadsTest, TeamGridShares) {
  for (const char* type : {"grid_swarm_offers", "grid_swarm_api_shares", "grid_swarm_offer"}) {
    daemon.reply(type, ScriptedReply::with(json::object{{"ok", true}}));
  }
  await(reads.swarmOffers("machine-1", "team"));
  await(reads.swarmApiShares("machine-1", "team"));
  await(reads.swarmOffer("machine-1", "team", "qwen", "shared", false));
  EXPECT_EQ(asked("grid_swarm_offers").at(0), (json::object{{"grid", "team"}}));
  EXPECT_EQ(asked("grid_swarm_api_shares").at(0), (json::object{{"grid", "team"}}));
  EXPECT_EQ(asked("grid_swarm_offer").at(0),
            (json::object{{"grid", "team"}, {"sharedGrid", "shared"}, {"model", "qwen"}, {"action", "stop"}}));

  daemon.reply("grid_swarm_api_share", ScriptedReply::silence());
  auto sharing = reads.swarmApiShare("machine-1", "conn-1", "team", "gpt", false);
  ASSERT_TRUE(waitFor([&] { return !asked("grid_swarm_api_share").empty(); }));
  loop.advance(std::chrono::seconds(119));
  EXPECT_FALSE(sharing.isComplete());  // waits up to 120 s
  loop.advance(std::chrono::seconds(2));
  ASSERT_TRUE(sharing.isComplete());
  EXPECT_TRUE(sharing.hasError());
  EXPECT_EQ(asked("grid_swarm_api_share").at(0),
            (json::object{{"grid", "team"}, {"connectionId", "conn-1"}, {"model", "gpt"}, {"action", "stop"}}));
}

}  // namespace
}  // namespace corvane
