#include "app/super_tabs/super_tab_closed_work.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

const std::string kClosedParts = "/api/super-tabs/t1/parts";
const std::string kClosedChanges = "/api/super-tabs/t1/changes";
const std::string kClosedA = "/api/super-tabs/t1/groups?dormant=1&projectId=pa";
const std::string kClosedB = "/api/super-tabs/t1/groups?dormant=1&projectId=pb";

class ClosedWorkTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  std::unique_ptr<SuperTabController> controller;
  WallTime now;

  void SetUp() override {
    json::object doc = partsDocument("t1", {"lead"});
    doc["head"].as_object()["data"].as_object()["projects"] =
        json::array{json::object{{"id", "pa"}, {"name", "A"}, {"ownerId", "p1"}, {"leadConversationId", "lead"}},
                    json::object{{"id", "pb"}, {"name", "B"}, {"ownerId", "p1"}, {"leadConversationId", "lead"}}};
    swarm.answer(kClosedParts, doc);
    swarm.answer(kClosedChanges, json::object{{"cursor", "c1"}});
    SuperTabControllerHooks hooks;
    hooks.call = swarm.call();
    hooks.writeLocalState = [](std::string) { return readyVoid(); };
    controller = std::make_unique<SuperTabController>("t1", "p1", json::object{}, std::move(hooks), loop);
    controller->start();
    loop.runUntilIdle();
    now = WallTime(std::chrono::seconds(1768000000));  // 2026-01-09
  }
  // A dormant group of task `id`, shipped and changed `daysAgo`.
  json::object task(const std::string& id, std::optional<int> shippedDaysAgo, int changedDaysAgo) {
    json::object data{{"id", id}, {"title", id}, {"agentIds", json::array()}, {"brief", ""}, {"projectId", "pa"}};
    if (shippedDaysAgo) data["shippedAt"] = millisOf(now - std::chrono::hours(24 * *shippedDaysAgo));
    auto changed = now - std::chrono::hours(24 * changedDaysAgo);
    return {{"key", id},
            {"version", 1},
            {"data", data},
            {"changedAt", millisOf(changed)}};
  }
  static int64_t millisOf(WallTime at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  }
  std::vector<std::string> shippedIds() {
    std::vector<std::string> out;
    for (const auto& t : SuperTabClosedWork::of(*controller).closedShipped()) out.push_back(t.id);
    return out;
  }
  size_t callsTo(const std::string& prefix) {
    size_t n = 0;
    for (const auto& p : swarm.paths()) n += p.rfind(prefix, 0) == 0;
    return n;
  }
  void read() {
    SuperTabClosedWork::of(*controller).readClosedShipped(now - std::chrono::hours(24 * 7)).ignore();
    loop.runUntilIdle();
  }
};

TEST_F(ClosedWorkTest, ReadsPagesUntilTheyAreOlderAndRetriesFailedProjects) {
  swarm.answer(kClosedA, json::object{{"groups", json::array{task("t-new", 1, 1), task("t-open", std::nullopt, 2)}},
                                      {"next", "x"}});
  swarm.answer(kClosedA + "&before=x",
               json::object{{"groups", json::array{task("t-old", 9, 8)}}, {"next", "y"}});
  swarm.fail(kClosedB, SuperTabFailure("DOWN", "Down.", 503));
  auto& closed = SuperTabClosedWork::of(*controller);
  int told = 0;
  closed.addListener([&] { ++told; });
  read();
  EXPECT_EQ(shippedIds(), std::vector<std::string>{"t-new"});
  EXPECT_EQ(callsTo(kClosedA + "&before=y"), 0u);  // the second page held only older groups
  EXPECT_TRUE(closed.closedShippedFailed());
  EXPECT_GT(told, 0);
  // Asking again reads only the project that failed.
  swarm.replies.erase(kClosedB);
  swarm.answer(kClosedB, json::object{{"groups", json::array{task("t-b", 2, 2)}}, {"next", nullptr}});
  read();
  EXPECT_EQ(callsTo(kClosedA), 2u);
  EXPECT_EQ(callsTo(kClosedB), 2u);
  EXPECT_FALSE(closed.closedShippedFailed());
  EXPECT_EQ(shippedIds(), (std::vector<std::string>{"t-b", "t-new"}));
  // A full load forgets the closed work and reads it again.
  swarm.replies.erase(kClosedChanges);
  swarm.answer(kClosedChanges, json::object{{"reload", true}});
  controller->refresh().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(callsTo(kClosedB), 3u);
  EXPECT_EQ(shippedIds(), (std::vector<std::string>{"t-b", "t-new"}));
}

TEST_F(ClosedWorkTest, MalformedPagesAndUpdateDemands) {
  struct Case {
    const char* name;
    json::value page;
  };
  const Case cases[] = {
      {"groups missing", json::object{{"next", nullptr}}},
      {"entry without data", json::object{{"groups", json::array{json::object{{"key", "x"}}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    swarm = ScriptedSwarm();
    SetUp();
    swarm.answer(kClosedA, c.page);
    swarm.answer(kClosedB, json::object{{"groups", json::array()}, {"next", nullptr}});
    read();
    EXPECT_TRUE(SuperTabClosedWork::of(*controller).closedShippedFailed());
    EXPECT_EQ(callsTo(kClosedB), 1u);  // the next project follows
  }
  swarm = ScriptedSwarm();
  SetUp();
  swarm.fail(kClosedA, SuperTabFailure("UPDATE_REQUIRED", "Update Corvane to keep using this Swarm.", 426));
  read();
  EXPECT_TRUE(controller->updateRequired());
  EXPECT_EQ(callsTo(kClosedB), 0u);
}

}  // namespace
}  // namespace corvane
