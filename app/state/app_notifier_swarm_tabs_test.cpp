// The Swarm client as the running state object wires it into the tabs: the
// account's Swarm list gives listed Swarms tabs once the user entered
// Swarms, and an open Swarm's tabs take its name.
#include <gtest/gtest.h>

#include "app/state/app_notifier.h"
#include "app/state/machines_test_support.h"
#include "app/state/workspace_state.h"
#include "app/super_tabs/super_tab_client.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"

namespace corvane {
namespace {

namespace json = boost::json;
using super_tab_testing::partsDocument;
using super_tab_testing::ScriptedSwarm;

constexpr char kTeam[] = "aaaaaaaaaaaaaaaaaaaaaaaa";
constexpr char kOther[] = "bbbbbbbbbbbbbbbbbbbbbbbb";

struct SwarmTabsFixture {
  explicit SwarmTabsFixture(std::optional<std::string> savedLayout = std::nullopt) {
    if (savedLayout) f.document.values[kSwarmLayoutKey] = *savedLayout;
    json::array tabs{json::object{{"id", kTeam}, {"name", "Team"}}, json::object{{"id", kOther}, {"name", "Other"}}};
    swarm.answer("/api/super-tabs/list", json::object{{"tabs", tabs}, {"next", nullptr}});
    json::object parts = partsDocument(kTeam, {"c1"});
    parts["head"].as_object()["data"].as_object()["name"] = "Team renamed";
    const auto agent = [](const char* id, const char* corvane, bool buddy) {
      json::object data{{"id", id}, {"name", id}, {"machineId", "m-local"}, {"corvaneId", corvane},
                        {"contributorId", "p1"}, {"configuration", json::object()}};
      if (buddy) data["buddyOf"] = json::object{{"personId", "p1"}};
      return json::object{{"key", id}, {"version", 1}, {"data", data}};
    };
    parts["agents"] = json::array{agent("sa1", "k1", true), agent("sa2", "k2", false)};
    swarm.answer(std::string("/api/super-tabs/") + kTeam + "/parts", parts);
    swarm.answer(std::string("/api/super-tabs/") + kTeam + "/changes", json::object{{"cursor", "c1"}});
    f.service->list({machines_test::listedMachine("m-local", "online", "0123456789abcdef")});
    f.swarmCall = swarm.call();
    f.started();
    CurrentUserProfile user;
    user.id = "p1";
    f.app->setCurrentUser(user);
  }
  ~SwarmTabsFixture() {
    f.app->dispose();
    f.loop.runUntilIdle();
  }
  WorkspaceState& workspace() { return dynamic_cast<WorkspaceState&>(f.app->workspaceFamily()); }
  SwarmPtr tabOf(const std::string& id) {
    for (const SwarmPtr& t : workspace().swarms())
      if (t->superTabId == id) return t;
    return nullptr;
  }
  // One more read of the account's list.
  void readList() {
    f.app->superTabs().refreshTabs().ignore();
    f.loop.runUntilIdle();
  }

  ScriptedSwarm swarm;
  machines_test::MachinesFixture f;
};

TEST(AppSwarmTabs, ListedSwarmsGetTabsOnlyOnceSwarmsWereEntered) {
  SwarmTabsFixture s;
  ASSERT_EQ(s.f.app->status(), AppStatus::authenticated);
  s.readList();
  EXPECT_FALSE(s.tabOf(kTeam));
  EXPECT_EQ(s.workspace().superTabName(kOther), std::nullopt);

  s.workspace().openSuperTab(kTeam, "Team");
  EXPECT_TRUE(s.f.app->superTabsEntered());
  s.readList();
  SwarmPtr other = s.tabOf(kOther);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->name, "Other");
  EXPECT_TRUE(s.f.app->openedInRun(kOther));
  EXPECT_EQ(s.workspace().superTabName(kOther), "Other");
}

TEST(AppSwarmTabs, ARestoredSwarmTabEntersSwarmsSoListedOnesGetTabs) {
  SwarmTabsFixture s(std::string(R"({"version":1,"activeId":"swarm-2","swarms":[{"id":"swarm-2","kind":"superTab",)") +
                     R"("superTabId":")" + kTeam + R"(","name":"Team","nameIsCustom":true,"panes":[]}]})");
  ASSERT_TRUE(s.tabOf(kTeam));
  EXPECT_TRUE(s.f.app->superTabsEntered());
  s.readList();
  EXPECT_TRUE(s.tabOf(kOther));
}

TEST(AppSwarmTabs, AnOpenSwarmsTabsTakeItsNameAndClosingHidesIt) {
  SwarmTabsFixture s;
  s.workspace().openSuperTab(kTeam, "Team");
  auto opened = s.f.app->superTabs().open(kTeam);
  s.f.loop.runUntilIdle();
  ASSERT_TRUE(opened.isComplete() && !opened.hasError());
  EXPECT_EQ(s.tabOf(kTeam)->name, "Team renamed");
  EXPECT_TRUE(s.f.app->isSwarmBuddy("m-local", "k1"));
  EXPECT_FALSE(s.f.app->isSwarmBuddy("m-local", "k2"));
  EXPECT_FALSE(s.f.app->isSwarmBuddy("m-other", "k1"));

  s.workspace().closeSwarm(s.tabOf(kTeam)->id).ignore();
  s.f.loop.runUntilIdle();
  EXPECT_FALSE(s.f.app->superTabs().peek(kTeam));
  EXPECT_EQ(s.f.app->superTabs().hiddenIds(), std::set<std::string>{kTeam});
  ASSERT_EQ(s.workspace().closedSuperTabs().size(), 1u);
  EXPECT_EQ(s.workspace().closedSuperTabs()[0].name, "Team") << "the name known from binding or the list";
}

TEST(AppSwarmTabs, AnotherUserLeavesSwarmsAndTheirNames) {
  SwarmTabsFixture s;
  s.workspace().openSuperTab(kTeam, "Team");
  CurrentUserProfile next;
  next.id = "p2";
  s.f.app->setCurrentUser(next);
  EXPECT_FALSE(s.f.app->superTabsEntered());
  EXPECT_TRUE(s.workspace().superTabNames().empty());
}

TEST(AppSwarmTabs, ADialScrollOfASwarmReachesItsView) {
  SwarmTabsFixture s;
  std::vector<int64_t> heard;
  auto unregister = s.f.app->registerSuperTabScroll(kTeam, [&](int phase, int64_t dy, int64_t) {
    heard.push_back(phase);
    heard.push_back(dy);
  });
  s.f.machines->deviceEvent("m-local", "dial_scroll", {{"superTabId", kTeam}, {"phase", 0}, {"dy", 4}, {"velocity", 1}});
  EXPECT_EQ(heard, (std::vector<int64_t>{0, 4}));
  unregister();
  s.f.machines->deviceEvent("m-local", "dial_scroll", {{"superTabId", kTeam}, {"phase", 1}, {"dy", 4}, {"velocity", 1}});
  EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
}  // namespace corvane
