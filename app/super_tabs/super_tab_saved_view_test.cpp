#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

const std::string kViewParts = "/api/super-tabs/t1/parts";
const std::string kViewChanges = "/api/super-tabs/t1/changes";

std::string messagesPathOf(const std::string& conversation) {
  return "/api/super-tabs/t1/conversations/" + conversation + "/messages";
}

json::object viewMessage(const std::string& conversation, int64_t sequence) {
  return {{"id", conversation + "-m" + std::to_string(sequence)},
          {"conversationId", conversation},
          {"text", "text " + std::to_string(sequence)},
          {"sequence", sequence},
          {"author", {{"kind", "person"}, {"id", "p2"}}},
          {"source", {{"kind", "composer"}}}};
}

json::object viewPage(const std::string& conversation, int64_t from, int64_t to, bool older = false) {
  json::array list;
  for (int64_t s = from; s <= to; ++s) list.push_back(viewMessage(conversation, s));
  json::value next = older ? json::value(SuperTabPage{from, conversation + "-m" + std::to_string(from)}.toJson())
                           : json::value(nullptr);
  return {{"messages", list}, {"next", next}};
}

const std::vector<std::string> kChats = {"c1", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};

class SavedViewTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  std::unique_ptr<SuperTabController> controller;

  SavedViewTest() {
    json::object parts = partsDocument("t1", {"lead"}, "c0", 10, {{"p1", "owner"}, {"p2", "collaborator"}});
    for (const auto& id : kChats) {
      parts["groups"].as_array().push_back(
          groupPart(id, 1, {{"lastMessageSequence", 150}, {"lastMainSequence", 150}}));
    }
    swarm.answer(kViewParts, parts);
    swarm.answer(kViewChanges, json::object{{"cursor", "c1"}});
  }
  std::unique_ptr<SuperTabController> make(SuperTabReading reading = SuperTabReading::workspace()) {
    SuperTabControllerHooks hooks;
    hooks.call = swarm.call();
    hooks.writeLocalState = [](std::string) { return readyVoid(); };
    hooks.reading = reading;
    return std::make_unique<SuperTabController>("t1", "p1", json::object{{"tabId", "t1"}, {"accountId", "p1"}, {"selectedId", "c1"}},
                                                std::move(hooks),
                                                loop);
  }
  // A controller after its first read, with 150 messages in c1.
  json::object savedFromFirst() {
    swarm.answer(messagesPathOf("c1"), viewPage("c1", 1, 150, true));
    controller = make();
    controller->start();
    loop.runUntilIdle();
    auto view = controller->savedView();
    EXPECT_TRUE(view);
    return view ? *view : json::object{};
  }
  // Answers every later call of `path` with `data` alone.
  void only(const std::string& path, json::object data) {
    swarm.replies.erase(path);
    swarm.answer(path, std::move(data));
  }
  size_t callsTo(const std::string& path) {
    size_t n = 0;
    for (const auto& p : swarm.paths()) n += p == path;
    return n;
  }
};

TEST_F(SavedViewTest, KeepsTheLastHundredRowsAndDrawsThemAtTheNextOpen) {
  json::object view = savedFromFirst();
  EXPECT_EQ(view["format"], 2);
  EXPECT_EQ(view["conversationId"], "c1");
  ASSERT_EQ(view["messages"].as_array().size(), 100u);
  EXPECT_EQ(view["messages"].as_array().front().as_object().at("id"), "c1-m51");
  EXPECT_EQ(view["next"], SuperTabPage({51, "c1-m51"}).toJson());
  EXPECT_FALSE(view.contains("chats"));
  controller->dispose();

  auto next = make();
  next->drawSaved(view);
  ASSERT_TRUE(next->snapshot());
  EXPECT_TRUE(next->showingSavedView());
  EXPECT_FALSE(next->savedView());
  ASSERT_TRUE(next->messages().loaded("c1"));
  EXPECT_EQ(next->messages().loaded("c1")->size(), 100u);
  EXPECT_TRUE(next->messages().hasOlder("c1"));
  // The first read asks for the changes since the saved parts, and the
  // newest page in place of the drawn rows.
  swarm.calls.clear();
  only(messagesPathOf("c1"), viewPage("c1", 140, 151));
  next->start();
  loop.runUntilIdle();
  EXPECT_EQ(callsTo(kViewParts), 0u);
  EXPECT_EQ(callsTo(kViewChanges + "?cursor=c0"), 1u);
  EXPECT_EQ(callsTo(messagesPathOf("c1")), 1u);
  EXPECT_FALSE(next->showingSavedView());
  EXPECT_EQ(next->messages().loaded("c1")->size(), 12u);
  EXPECT_TRUE(next->savedView());
  next->dispose();
}

TEST_F(SavedViewTest, ViewsThatAreNotDrawnOrAreDropped) {
  json::object good = savedFromFirst();
  controller->dispose();
  struct Case {
    const char* name;
    std::function<void(json::object&)> change;
    bool drawn;
    bool dropped;
  };
  const int64_t hours167 = 167 * 3600 * 1000;
  const Case cases[] = {
      {"format 1", [](json::object& v) { v["format"] = 1; }, false, false},
      {"167 hours old", [&](json::object& v) { v["savedAt"] = v["savedAt"].as_int64() - hours167; }, false, false},
      {"one hour old", [](json::object& v) { v["savedAt"] = v["savedAt"].as_int64() - 3600000; }, true, false},
      {"another Swarm", [](json::object& v) { v["parts"] = SuperTabParts::firstLoad(partsDocument("t2", {"c1"})).toJson(); },
       false, false},
      {"parts not an object", [](json::object& v) { v["parts"] = "x"; }, false, true},
      {"a message that is not an object", [](json::object& v) { v["messages"].as_array().push_back(3); }, false, true},
      {"lastChangedAt not a number", [](json::object& v) { v["lastChangedAt"] = "x"; }, false, true},
  };
  for (const auto& c : cases) {
    json::object view = good;
    c.change(view);
    auto next = make();
    next->drawSaved(view);
    EXPECT_EQ(bool(next->snapshot()), c.drawn) << c.name;
    EXPECT_EQ(next->showingSavedView(), c.drawn) << c.name;
    if (c.dropped) {
      EXPECT_FALSE(next->parts()) << c.name;
      EXPECT_EQ(next->lastChangedAt(), 0) << c.name;
    }
    next->dispose();
  }
}

TEST_F(SavedViewTest, ChatsAreTheFiveLastKeptAndForeignRowsAreNotDrawn) {
  savedFromFirst();
  for (size_t i = 1; i < kChats.size(); ++i) {
    swarm.answer(messagesPathOf(kChats[i]), viewPage(kChats[i], 1, 40));
    controller->messages().loadMessages(kChats[i]).ignore();
    loop.runUntilIdle();
  }
  json::object view = *controller->savedView();
  const json::array& chats = view["chats"].as_array();
  ASSERT_EQ(chats.size(), 5u);
  EXPECT_EQ(chats[0].as_object().at("id"), "d7");
  EXPECT_EQ(chats[4].as_object().at("id"), "d3");
  EXPECT_EQ(chats[0].as_object().at("messages").as_array().size(), 30u);
  EXPECT_EQ(chats[0].as_object().at("next"), SuperTabPage({11, "d7-m11"}).toJson());
  controller->dispose();

  // A chat the saved snapshot lacks is skipped; a selected list holding a
  // message of another conversation is not drawn.
  view["chats"].as_array()[1].as_object()["id"] = "gone";
  view["messages"].as_array().push_back(viewMessage("d1", 200));
  auto next = make();
  next->drawSaved(view);
  ASSERT_TRUE(next->snapshot());
  EXPECT_FALSE(next->messages().loaded("c1"));
  EXPECT_FALSE(next->messages().loaded("gone"));
  for (const char* id : {"d7", "d5", "d4", "d3"}) {
    ASSERT_TRUE(next->messages().loaded(id)) << id;
    EXPECT_EQ(next->messages().loaded(id)->size(), 30u);
  }
  next->dispose();
}

TEST_F(SavedViewTest, PartsOnlyWhenTheSavedViewIsNotShown) {
  json::object view = savedFromFirst();
  controller->dispose();
  SuperTabReading reading = SuperTabReading::workspace();
  reading.showsSavedView = false;
  auto next = make(reading);
  next->drawSaved(view);
  EXPECT_FALSE(next->snapshot());
  EXPECT_TRUE(next->parts());
  EXPECT_FALSE(next->showingSavedView());
  next->dispose();
}

// ---- Groups and loading back -------------------------------------------------

const std::string kDormant = "/api/super-tabs/t1/groups?dormant=1&projectId=lead";

TEST_F(SavedViewTest, DormantGroupsAreReadOnceThenPageByPage) {
  savedFromFirst();
  Completer<json::value> first;
  swarm.on(kDormant, [&] { return first.future(); });
  auto& groups = controller->groups();
  auto a = groups.loadDormant("lead");
  auto b = groups.loadDormant("lead");
  EXPECT_TRUE(groups.dormantLoading("lead"));
  first.complete(json::object{{"groups", json::array{groupPart("old1")}}, {"next", "k1"}});
  loop.runUntilIdle();
  EXPECT_TRUE(a.isComplete() && b.isComplete());
  EXPECT_EQ(callsTo(kDormant), 1u);
  EXPECT_TRUE(controller->snapshot()->conversation("old1"));
  EXPECT_TRUE(groups.dormantLoaded("lead"));
  EXPECT_TRUE(groups.hasEarlierDormant("lead"));
  groups.loadDormant("lead").ignore();
  EXPECT_EQ(callsTo(kDormant), 1u);
  swarm.answer(kDormant + "&before=k1", json::object{{"groups", json::array{groupPart("old2")}}, {"next", nullptr}});
  groups.loadDormant("lead", true).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(callsTo(kDormant + "&before=k1"), 1u);
  EXPECT_FALSE(groups.hasEarlierDormant("lead"));
  groups.loadDormant("lead", true).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(swarm.paths().back(), kDormant + "&before=k1");
  controller->dispose();
}

TEST_F(SavedViewTest, DormantReadFailuresAreLoggedOrStopForAnUpdate) {
  savedFromFirst();
  auto& groups = controller->groups();
  swarm.fail(kDormant, SuperTabFailure("UPDATE_REQUIRED", "Update.", 400));
  groups.loadDormant("lead").ignore();
  loop.runUntilIdle();
  // Swallowed: nothing was read, and the next ask reads again.
  EXPECT_FALSE(groups.dormantLoaded("lead"));
  EXPECT_FALSE(controller->updateRequired());
  swarm.replies.erase(kDormant);
  swarm.fail(kDormant, SuperTabFailure("UPDATE_REQUIRED", "Update.", 426));
  groups.loadDormant("lead").ignore();
  loop.runUntilIdle();
  EXPECT_TRUE(controller->updateRequired());
  EXPECT_EQ(callsTo(kDormant), 2u);
  controller->dispose();
}

TEST_F(SavedViewTest, LoadGroupBringsAConversationTheStateLacks) {
  savedFromFirst();
  swarm.answer("/api/super-tabs/t1/groups/x9", json::object{{"group", groupPart("x9")}});
  swarm.fail("/api/super-tabs/t1/groups/x8", SuperTabFailure("NOT_FOUND", "gone", 404));
  auto known = controller->groups().loadGroup("x9");
  auto missing = controller->groups().loadGroup("x8");
  loop.runUntilIdle();
  EXPECT_TRUE(known.value());
  EXPECT_FALSE(missing.value());
  EXPECT_TRUE(controller->snapshot()->conversation("x9"));
  // The project index follows the new snapshot.
  const auto& inLead = controller->groups().projectConversations("lead");
  EXPECT_TRUE(std::any_of(inLead.begin(), inLead.end(), [](const auto& c) { return c->id == "x9"; }));
  EXPECT_TRUE(controller->groups().projectConversations("nope").empty());
  controller->dispose();
}

TEST_F(SavedViewTest, LoadBackToReadsThreeOlderPagesThenTheMessagesAfterTheMark) {
  savedFromFirst();
  auto& m = controller->messages();
  only(messagesPathOf("c1"), viewPage("c1", 141, 150, true));
  m.showLatest("c1", true).ignore();
  loop.runUntilIdle();
  ASSERT_EQ(m.loaded("c1")->front().sequence, 141);
  for (int64_t from : {131, 121, 111}) {
    swarm.answer(messagesPathOf("c1") + "?before=" + std::to_string(from + 10),
                 viewPage("c1", from, from + 9, true));
  }
  json::object after = viewPage("c1", 6, 30);
  after["next"] = SuperTabPage{30, "c1-m30"}.toJson();
  swarm.answer(messagesPathOf("c1") + "?after=5", after);
  auto back = m.loadBackTo("c1", 5);
  loop.runUntilIdle();
  EXPECT_TRUE(back.value());
  size_t olderReads = 0;
  for (const auto& p : swarm.paths()) olderReads += p.find("?before=") != std::string::npos;
  EXPECT_EQ(olderReads, 3u);
  EXPECT_EQ(m.loaded("c1")->front().sequence, 6);
  EXPECT_EQ(m.loaded("c1")->back().sequence, 30);
  EXPECT_TRUE(m.hasNewer("c1"));
  EXPECT_TRUE(m.hasOlder("c1"));
  // With 0 pages the mark already loaded answers at once.
  auto held = m.loadBackTo("c1", 10, 0);
  EXPECT_TRUE(held.isComplete() && held.value());
  controller->dispose();
}

}  // namespace
}  // namespace corvane
