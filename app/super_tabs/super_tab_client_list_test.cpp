#include <gtest/gtest.h>

#include "app/core/memory_store_test_support.h"
#include "app/super_tabs/super_tab_client.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

const std::string kList = "/api/super-tabs/list";

json::object listedTab(const std::string& id, std::optional<int64_t> waiting = std::nullopt,
                       std::optional<std::string> digest = std::nullopt) {
  json::object tab{{"id", id}, {"name", "Swarm " + id}, {"ownerId", "owner-" + id}};
  if (waiting) tab["mentionsWaiting"] = *waiting;
  if (digest) tab["mentionsDigest"] = *digest;
  return tab;
}

json::object waitingMentions(std::initializer_list<const char*> ids) {
  json::array list;
  for (const char* id : ids) list.push_back(json::object{{"id", id}, {"conversationId", "lead"}, {"messageId", "m"}});
  return {{"mentions", list}};
}

class ClientListTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  test_support::MemoryStore store;
  std::unique_ptr<SuperTabClient> client;
  std::vector<std::pair<std::string, std::string>> announced;  // tab, mention id
  std::vector<std::vector<SuperTabListedSwarm>> lists;
  std::set<std::string> keptOut;  // of the last list
  int summaries = 0;
  int screens = 0;

  ClientListTest() { make(Duration::zero()); }
  void make(Duration discoveryEvery) {
    if (client) client.reset();
    SuperTabClientHooks hooks;
    hooks.discoveryEvery = discoveryEvery;
    hooks.onSummaryChanged = [this](const auto&) { ++summaries; };
    hooks.onScreenChanged = [this](const auto&) { ++screens; };
    hooks.call = swarm.call();
    hooks.store = &store;
    hooks.localTimeZone = [] { return std::optional<std::string>(); };
    hooks.mentionNotice = [this](const std::string& tab, const SuperTabMention& m) { announced.emplace_back(tab, m.id); };
    hooks.onSwarmList = [this](const std::vector<SuperTabListedSwarm>& swarms, const std::set<std::string>& out) {
      lists.push_back(swarms);
      keptOut = out;
    };
    client = std::make_unique<SuperTabClient>(std::move(hooks), loop);
    client->bind("p1");
  }
  void refresh() {
    client->refreshTabs().ignore();
    loop.runUntilIdle();
  }
  // The failure text of `stillListed`, or "yes"/"no".
  std::string stillListed(const std::string& tabId) {
    auto f = client->stillListed(tabId);
    loop.runUntilIdle();
    if (!f.isComplete()) return "pending";
    if (!f.hasError()) return f.value() ? "yes" : "no";
    try {
      f.value();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "?";
  }
  std::vector<std::string> listPaths() {
    std::vector<std::string> out;
    for (const auto& p : swarm.paths()) {
      if (p.rfind(kList, 0) == 0) out.push_back(p.substr(kList.size()));
    }
    return out;
  }
  size_t callsTo(const std::string& path) {
    size_t n = 0;
    for (const auto& p : swarm.paths()) n += p == path;
    return n;
  }
};

TEST_F(ClientListTest, PagesAreReadInOrderAndARepeatedCursorFailsTheRead) {
  swarm.answer(kList + "?mentions=1", json::object{{"tabs", json::array{listedTab("t1")}}, {"next", "a"}});
  swarm.answer(kList + "?mentions=1&after=a", json::object{{"tabs", json::array{listedTab("t2")}}, {"next", "b"}});
  swarm.answer(kList + "?mentions=1&after=b", json::object{{"tabs", json::array{listedTab("t3")}}, {"next", "a"}});
  EXPECT_EQ(stillListed("t1"), "Repeated tab cursor");
  EXPECT_TRUE(client->listedIds().empty());
  EXPECT_TRUE(lists.empty());
  // The next read starts from the first page again.
  swarm.replies.erase(kList + "?mentions=1&after=b");
  swarm.answer(kList + "?mentions=1&after=b", json::object{{"tabs", json::array{listedTab("t3")}}});
  swarm.calls.clear();
  refresh();
  EXPECT_EQ(listPaths(), (std::vector<std::string>{"?mentions=1", "?mentions=1&after=a", "?mentions=1&after=b"}));
  EXPECT_EQ(client->listedIds(), (std::vector<std::string>{"t1", "t2", "t3"}));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0][1], (SuperTabListedSwarm{"t2", "Swarm t2"}));
  EXPECT_EQ(client->ownerOf("t3"), "owner-t3");
  EXPECT_EQ(client->ownerOf("t9"), std::nullopt);
}

TEST_F(ClientListTest, MalformedPagesFailWithTheirText) {
  struct Case {
    const char* name;
    json::value page;
    const char* failure;
  };
  const Case cases[] = {
      {"no tabs", json::object{}, "Missing tabs"},
      {"tabs not a list", json::object{{"tabs", "t1"}}, "Missing tabs"},
      {"entry not an object", json::object{{"tabs", json::array{"t1"}}}, "Invalid Swarm response."},
      {"id not text", json::object{{"tabs", json::array{json::object{{"id", 1}, {"name", "x"}}}}}, "Invalid tab"},
      {"no name", json::object{{"tabs", json::array{json::object{{"id", "t1"}}}}}, "Invalid tab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    swarm.replies.erase(kList);
    swarm.answer(kList, c.page);
    loop.advance(SuperTabClient::kListAskEvery);
    EXPECT_EQ(stillListed("t1"), c.failure);
  }
}

TEST_F(ClientListTest, AServiceRefusingMentionCountsIsAskedWithoutThem) {
  swarm.fail(kList + "?mentions=1", SuperTabFailure("VALIDATION_ERROR", "mentions: Unknown", 400));
  swarm.answer(kList, json::object{{"tabs", json::array{listedTab("t1")}}});
  refresh();
  EXPECT_EQ(listPaths(), (std::vector<std::string>{"?mentions=1", ""}));
  EXPECT_EQ(client->listedIds(), std::vector<std::string>{"t1"});
  refresh();
  EXPECT_EQ(listPaths().back(), "");
  // Another account asks for the counts again.
  client->bind("p2");
  EXPECT_TRUE(client->asksMentions());
}

TEST_F(ClientListTest, WaitingMentionsOfSwarmsThatAreNotOpen) {
  const std::string kWaiting1 = "/api/super-tabs/t1/mentions?state=waiting";
  const std::string kWaiting2 = "/api/super-tabs/t2/mentions?state=waiting";
  const std::string kWaiting3 = "/api/super-tabs/t3/mentions?state=waiting";
  // t1 has a count and digest, t2 none, t3 a count of 0.
  swarm.answer(kList, json::object{{"tabs", json::array{listedTab("t1", 3, "d1"), listedTab("t2"),
                                                        listedTab("t3", 0, "z")}}});
  swarm.answer(kWaiting1, waitingMentions({"a", "b", "c"}));
  swarm.answer(kWaiting2, waitingMentions({"x"}));
  refresh();
  // The first read of each only learns what already waits.
  EXPECT_TRUE(announced.empty());
  EXPECT_EQ(client->waitingTags("t1"), 3);
  EXPECT_EQ(client->waitingTags("t2"), 1);
  EXPECT_EQ(client->waitingTags("t3"), 0);
  EXPECT_EQ(callsTo(kWaiting3), 0u);
  // Unchanged count and digest: no read; no digest: read every time.
  refresh();
  EXPECT_EQ(callsTo(kWaiting1), 1u);
  EXPECT_EQ(callsTo(kWaiting2), 2u);
  // One more mention in t1 and the first in t3: only the new ones are told.
  swarm.replies.erase(kList);
  swarm.answer(kList, json::object{{"tabs", json::array{listedTab("t1", 4, "d2"), listedTab("t2"),
                                                        listedTab("t3", 1, "y")}}});
  swarm.replies.erase(kWaiting1);
  swarm.answer(kWaiting1, waitingMentions({"d", "a", "b", "c"}));
  swarm.answer(kWaiting3, waitingMentions({"q"}));
  refresh();
  EXPECT_EQ(announced, (std::vector<std::pair<std::string, std::string>>{{"t1", "d"}, {"t3", "q"}}));
  EXPECT_EQ(client->waitingTags("t1"), 4);
  // A failed read of one Swarm leaves the others read.
  swarm.replies.erase(kList);
  swarm.answer(kList, json::object{{"tabs", json::array{listedTab("t1", 5, "d3"), listedTab("t2")}}});
  swarm.replies.erase(kWaiting1);
  swarm.fail(kWaiting1, SuperTabFailure("DOWN", "Down.", 503));
  refresh();
  EXPECT_EQ(callsTo(kWaiting2), 4u);
  EXPECT_EQ(client->waitingTags("t1"), 4);
}

TEST_F(ClientListTest, StillListedReusesAnAskForAMinute) {
  swarm.fail(kList, SuperTabFailure("DOWN", "The list is resting.", 503));
  EXPECT_EQ(stillListed("t1"), "The list is resting.");
  // Asked again within 60 s with no answer since: not known.
  loop.advance(30s);
  EXPECT_EQ(stillListed("t1"), "The Swarm list has not answered since it was asked.");
  swarm.replies.erase(kList);
  swarm.answer(kList, json::object{{"tabs", json::array{listedTab("t1")}}});
  loop.advance(30s);
  EXPECT_EQ(stillListed("t1"), "yes");
  EXPECT_EQ(stillListed("t2"), "no");
  // An answer came since the last ask: it is used without a new read.
  size_t reads = listPaths().size();
  loop.advance(10s);
  client->refreshTabs().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(stillListed("t1"), "yes");
  EXPECT_EQ(listPaths().size(), reads + 1);
}

TEST_F(ClientListTest, OnlyTheShownSwarmOnAVisiblePageIsNotAway) {
  swarm.answer("/api/super-tabs/t1/parts", partsDocument("t1", {"lead"}));
  swarm.answer("/api/super-tabs/t2/parts", partsDocument("t2", {"lead"}));
  swarm.answer("/api/super-tabs/t1/changes", json::object{{"cursor", "c1"}});
  swarm.answer("/api/super-tabs/t2/changes", json::object{{"cursor", "c1"}});
  // t2's waiting mentions were learnt while it was not open.
  swarm.answer(kList, json::object{{"tabs", json::array{listedTab("t1", 0, "z"), listedTab("t2", 1, "d")}}});
  swarm.answer("/api/super-tabs/t2/mentions?state=waiting", waitingMentions({"m1"}));
  refresh();
  auto a = client->open("t1");
  auto b = client->open("t2");
  loop.runUntilIdle();
  ASSERT_TRUE(a.isComplete() && b.isComplete());
  auto t1 = a.value();
  auto t2 = b.value();
  // The open Swarm's feed takes over what was already announced.
  EXPECT_EQ(SuperTabMentions::of(*t2).announced(), std::set<std::string>{"m1"});
  EXPECT_EQ(SuperTabMentions::of(*t1).announced(), std::set<std::string>{});
  EXPECT_TRUE(t1->away());
  EXPECT_TRUE(t2->away());
  client->show("t1");
  EXPECT_FALSE(t1->away());
  EXPECT_TRUE(t2->away());
  client->setPageVisible(false);
  EXPECT_TRUE(t1->away());
  client->setPageVisible(true);
  EXPECT_FALSE(t1->away());
  client->show(std::nullopt);
  EXPECT_TRUE(t1->away());
}

TEST_F(ClientListTest, AControllersSummaryAndScreenAreToldWhenTheyMove) {
  swarm.answer("/api/super-tabs/t1/parts", partsDocument("t1", {"lead", "c1"}));
  swarm.answer("/api/super-tabs/t1/changes", json::object{{"cursor", "c1"}});
  auto opening = client->open("t1");
  loop.runUntilIdle();
  ASSERT_TRUE(opening.isComplete());
  auto controller = opening.value();
  EXPECT_EQ(summaries, 1);
  EXPECT_EQ(screens, 0);
  // A read that changes nothing of the summary tells nothing.
  loop.advance(SuperTabController::kPollEvery);
  EXPECT_EQ(summaries, 1);
  controller->messages().select("c1").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(screens, 1);
  // Another last change moves the summary.
  swarm.replies.erase("/api/super-tabs/t1/changes");
  swarm.answer("/api/super-tabs/t1/changes",
               json::object{{"cursor", "c2"}, {"lastChangedAt", 99}, {"groups", json::array{groupPart("c1", 2)}}});
  loop.advance(SuperTabController::kPollEvery);
  EXPECT_EQ(summaries, 2);
  // A released controller tells nothing more.
  client->release("t1");
  controller->messages().select("lead").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(screens, 1);
}

TEST_F(ClientListTest, DiscoveryTicksEvery15sAndRestsWithLivePushes) {
  swarm.answer(kList, json::object{{"tabs", json::array{listedTab("t1")}}});
  swarm.calls.clear();
  make(15s);
  loop.runUntilIdle();
  EXPECT_EQ(listPaths().size(), 1u);  // at once
  loop.advance(15s);
  EXPECT_EQ(listPaths().size(), 2u);
  // Live pushes: the tick reads only once 120 s have passed.
  client->swarmChanged(json::object{});
  loop.advance(1s);  // the heartbeat asks for a read, not sooner than the tick's pace
  EXPECT_EQ(listPaths().size(), 2u);
  loop.advance(14s);
  EXPECT_EQ(listPaths().size(), 3u);
  loop.advance(105s);
  EXPECT_EQ(listPaths().size(), 3u);
  loop.advance(15s);
  EXPECT_EQ(listPaths().size(), 4u);
  // A hidden page with live pushes reads nothing.
  client->setPageVisible(false);
  client->swarmChanged(json::object{});
  loop.advance(150s);
  size_t resting = listPaths().size();
  loop.advance(120s);
  EXPECT_EQ(listPaths().size(), resting);
  // Signing out stops the tick.
  client->bind(std::nullopt);
  loop.advance(300s);
  EXPECT_EQ(listPaths().size(), resting);
}

TEST_F(ClientListTest, HiddenSwarmsAreStoredPerAccountAndGetNoMentionReads) {
  store.values["super_tab.hidden.p1"] = R"(["t3","t2"])";
  store.holdReads = true;
  // Hiding t1 while the stored set is still being read keeps it hidden.
  auto hide = client->setTabVisible("t1", false);
  auto show = client->setTabVisible("t3", true);
  loop.runUntilIdle();
  store.releaseReads();
  loop.runUntilIdle();
  ASSERT_TRUE(hide.isComplete() && show.isComplete());
  EXPECT_EQ(client->hiddenIds(), (std::set<std::string>{"t1", "t2"}));
  EXPECT_EQ(store.values["super_tab.hidden.p1"], R"(["t1","t2"])");
  // Hidden and deferred Swarms stay listed, are kept out of new tabs and
  // get no waiting-mention reads.
  client->deferTabDiscovery("t4");
  swarm.answer(kList, json::object{{"tabs", json::array{listedTab("t1"), listedTab("t2"), listedTab("t4"),
                                                        listedTab("t5")}}});
  swarm.answer("/api/super-tabs/t5/mentions", waitingMentions({}));
  refresh();
  EXPECT_EQ(client->listedIds(), (std::vector<std::string>{"t1", "t2", "t4", "t5"}));
  EXPECT_EQ(keptOut, (std::set<std::string>{"t1", "t2", "t4"}));
  EXPECT_EQ(callsTo("/api/super-tabs/t1/mentions?state=waiting"), 0u);
  EXPECT_EQ(callsTo("/api/super-tabs/t4/mentions?state=waiting"), 0u);
  EXPECT_EQ(callsTo("/api/super-tabs/t5/mentions?state=waiting"), 1u);
  // Showing a deferred Swarm lets it in again.
  client->setTabVisible("t4", true).ignore();
  loop.runUntilIdle();
  refresh();
  EXPECT_EQ(callsTo("/api/super-tabs/t4/mentions?state=waiting"), 1u);
  // Another account reads its own set.
  client->bind("p2");
  refresh();
  EXPECT_TRUE(client->hiddenIds().empty());
}

}  // namespace
}  // namespace corvane
