#include "app/super_tabs/super_tab_controller.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "app/super_tabs/super_tab_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

const std::string kParts = "/api/super-tabs/t1/parts";
const std::string kChanges = "/api/super-tabs/t1/changes";

json::object pageOf(std::initializer_list<int64_t> sequences) {
  json::array messages;
  for (int64_t seq : sequences) {
    messages.push_back(json::object{{"id", "m" + std::to_string(seq)}, {"conversationId", "c1"}, {"text", "hi"},
                                    {"sequence", seq}, {"author", {{"id", "p2"}, {"kind", "person"}}}});
  }
  return {{"messages", messages}, {"next", nullptr}};
}

class ControllerTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  std::vector<std::string> writes;
  std::optional<bool> listed = true;
  std::unique_ptr<SuperTabController> controller;

  void open(SuperTabReading reading = SuperTabReading::standard(), json::object doc = {}) {
    SuperTabControllerHooks hooks;
    hooks.call = swarm.call();
    hooks.writeLocalState = [this](std::string text) {
      writes.push_back(std::move(text));
      return readyVoid();
    };
    hooks.isStillListed = [this] { return Future<std::optional<bool>>::ready(listed); };
    hooks.reading = reading;
    controller = std::make_unique<SuperTabController>("t1", "p1", doc, std::move(hooks), loop);
  }
  void startWith(std::vector<std::string> conversations = {"lead", "c1"}) {
    swarm.answer(kParts, partsDocument("t1", conversations));
    swarm.answer(kChanges, json::object{{"cursor", "c1"}});
    open();
    controller->start();
    loop.runUntilIdle();
  }
  size_t callsTo(const std::string& prefix) {
    size_t n = 0;
    for (const auto& p : swarm.paths()) n += p.rfind(prefix, 0) == 0;
    return n;
  }
};

TEST_F(ControllerTest, FirstReadLoadsFullyThenPollsChangesEvery3s) {
  startWith();
  ASSERT_TRUE(controller->snapshot());
  EXPECT_EQ(controller->snapshot()->id, "t1");
  EXPECT_FALSE(controller->loading());
  EXPECT_EQ(controller->lastChangedAt(), 10);
  EXPECT_EQ(swarm.statePaths(), std::vector<std::string>{kParts});
  loop.advance(3s);
  EXPECT_EQ(swarm.statePaths().back(), kChanges + "?cursor=c0");
  loop.advance(3s);
  EXPECT_EQ(swarm.statePaths().back(), kChanges + "?cursor=c1");
  EXPECT_EQ(callsTo(kParts), 1u);
}

TEST_F(ControllerTest, RefreshesShareOneRead) {
  Completer<json::value> answer;
  swarm.on(kParts, [&] { return answer.future(); });
  open();
  auto a = controller->refresh();
  auto b = controller->refresh();
  EXPECT_EQ(swarm.statePaths().size(), 1u);
  EXPECT_TRUE(controller->loading());
  answer.complete(partsDocument("t1", {"lead"}));
  loop.runUntilIdle();
  EXPECT_TRUE(a.isComplete() && b.isComplete());
  EXPECT_EQ(swarm.statePaths().size(), 1u);
}

TEST_F(ControllerTest, PushesArePacedAndDeduplicated) {
  startWith();
  controller->pushHeartbeat();
  size_t reads = swarm.statePaths().size();
  controller->told(true, 10);  // the state already held
  loop.runUntilIdle();
  EXPECT_EQ(swarm.statePaths().size(), reads);
  loop.advance(1s);
  controller->told(true, 11);
  controller->told(true, 11);
  loop.advance(1900ms);
  EXPECT_EQ(swarm.statePaths().size(), reads);
  loop.advance(100ms);  // 3 s after the last read started
  EXPECT_EQ(swarm.statePaths().size(), reads + 1);
  controller->told(true, 11);  // already told
  loop.advance(5s);
  // Pushes are live: the tick reads only once a minute.
  EXPECT_EQ(swarm.statePaths().size(), reads + 1);
  loop.advance(55s);
  EXPECT_EQ(swarm.statePaths().size(), reads + 2);
}

TEST_F(ControllerTest, SixtyFiveMarksEvictTheOldest) {
  startWith();
  controller->pushHeartbeat();
  for (int64_t at = 100; at < 165; ++at) controller->told(true, at);
  loop.advance(3s);
  size_t reads = swarm.statePaths().size();
  controller->told(true, 100);  // evicted, so read again
  loop.advance(3s);
  EXPECT_EQ(swarm.statePaths().size(), reads + 1);
  controller->told(true, 164);
  loop.advance(3s);
  EXPECT_EQ(swarm.statePaths().size(), reads + 1);
}

TEST_F(ControllerTest, HiddenPageWithLivePushesWaitsForAPush) {
  startWith();
  controller->pushHeartbeat();
  controller->setPageHidden(true);
  size_t reads = swarm.statePaths().size();
  loop.advance(120s);
  EXPECT_EQ(swarm.statePaths().size(), reads);
  controller->told(false);
  loop.advance(3s);
  EXPECT_EQ(swarm.statePaths().size(), reads + 1);
}

TEST_F(ControllerTest, AwayUnderTheWorkspacePolicyPollsEvery15s) {
  swarm.answer(kParts, partsDocument("t1", {"lead"}));
  swarm.answer(kChanges, json::object{{"cursor", "c1"}});
  open(SuperTabReading::workspace());
  controller->start();
  loop.runUntilIdle();
  controller->setAway(true);
  size_t reads = swarm.statePaths().size();
  loop.advance(14s);
  EXPECT_EQ(swarm.statePaths().size(), reads);
  loop.advance(1s);
  EXPECT_EQ(swarm.statePaths().size(), reads + 1);
  loop.advance(2s);
  controller->setAway(false);  // 2 s after the last read: no read at once
  EXPECT_EQ(swarm.statePaths().size(), reads + 1);
  loop.advance(3s);
  EXPECT_EQ(swarm.statePaths().size(), reads + 2);
}

TEST_F(ControllerTest, TheWorkspacePolicyAsksForMessagesWithTheFirstRead) {
  const std::string kMessages = "/api/super-tabs/t1/conversations/c1/messages";
  swarm.answer(kParts, partsDocument("t1", {"lead", "c1"}));
  swarm.answer(kChanges, json::object{{"cursor", "c1"}});
  swarm.answer(kMessages, pageOf({1}));
  open(SuperTabReading::workspace(), obj(R"({"tabId":"t1","accountId":"p1","selectedId":"c1"})"));
  controller->start();
  // The messages request goes out before the parts are answered.
  ASSERT_GE(swarm.paths().size(), 2u);
  EXPECT_EQ(swarm.paths()[0], kMessages);
  EXPECT_EQ(swarm.paths()[1], kParts);
  loop.runUntilIdle();
  ASSERT_TRUE(controller->messages().loaded("c1"));
  EXPECT_EQ(controller->messages().loaded("c1")->size(), 1u);
  EXPECT_EQ(callsTo(kMessages), 1u);  // the read took the early answer over
  // Loaded messages that reach the conversation's end are current: a later
  // state read does not read them again.
  loop.advance(3s);
  EXPECT_EQ(callsTo(kChanges), 1u);
  EXPECT_EQ(callsTo(kMessages), 1u);
  // The standard policy reads the messages after the state read, and
  // catches up after every later one.
  swarm = ScriptedSwarm();
  swarm.answer(kParts, partsDocument("t1", {"lead", "c1"}));
  swarm.answer(kChanges, json::object{{"cursor", "c1"}});
  swarm.answer(kMessages, pageOf({1}));
  open(SuperTabReading::standard(), obj(R"({"tabId":"t1","accountId":"p1","selectedId":"c1"})"));
  controller->start();
  ASSERT_EQ(swarm.paths(), std::vector<std::string>{kParts});
  loop.runUntilIdle();
  EXPECT_EQ(swarm.paths(), (std::vector<std::string>{kParts, kMessages}));
  loop.advance(3s);
  EXPECT_EQ(swarm.paths().back(), kMessages + "?after=1");
}

TEST_F(ControllerTest, ReloadAndRefusalsLoadFullyInTheSameRead) {
  struct Case {
    const char* name;
    std::function<void(ScriptedSwarm&)> script;
  };
  const Case cases[] = {
      {"reload", [](ScriptedSwarm& s) { s.answer(kChanges, json::object{{"reload", true}, {"cursor", "x"}}); }},
      {"not found", [](ScriptedSwarm& s) { s.fail(kChanges, SuperTabFailure("NOT_FOUND", "Gone.", 404)); }},
      {"forbidden", [](ScriptedSwarm& s) { s.fail(kChanges, SuperTabFailure("FORBIDDEN", "No.", 403)); }},
      {"bad answer", [](ScriptedSwarm& s) { s.answer(kChanges, json::object{{"groups", 3}, {"cursor", "x"}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    swarm = ScriptedSwarm();
    swarm.answer(kParts, partsDocument("t1", {"lead"}));
    open();
    controller->refresh();
    loop.runUntilIdle();
    swarm.replies.erase(kChanges);
    c.script(swarm);
    swarm.calls.clear();
    auto f = controller->refresh();
    loop.runUntilIdle();
    if (std::string(c.name) == "bad answer") {
      // The parts are dropped; the next read is a full one.
      EXPECT_EQ(swarm.statePaths(), std::vector<std::string>{kChanges + "?cursor=c0"});
      EXPECT_FALSE(controller->parts());
      controller->refresh();
      loop.runUntilIdle();
      EXPECT_EQ(swarm.statePaths().back(), kParts);
    } else {
      EXPECT_EQ(swarm.statePaths(), (std::vector<std::string>{kChanges + "?cursor=c0", kParts}));
    }
  }
}

TEST_F(ControllerTest, UpdateRequiredStopsPollingUntilRetry) {
  swarm.fail(kParts, SuperTabFailure("UPDATE_REQUIRED", "Update Corvane to keep using this Swarm.", 426));
  open();
  controller->start();
  loop.runUntilIdle();
  EXPECT_TRUE(controller->updateRequired());
  EXPECT_EQ(controller->errorText(), "Update Corvane to keep using this Swarm.");
  controller->told(true, 99);
  loop.advance(30s);
  EXPECT_EQ(swarm.statePaths().size(), 1u);
  swarm.replies.erase(kParts);
  swarm.answer(kParts, partsDocument("t1", {"lead"}));
  swarm.answer(kChanges, json::object{{"cursor", "c1"}});
  controller->retryRead();
  loop.runUntilIdle();
  EXPECT_EQ(swarm.statePaths().size(), 2u);
  EXPECT_FALSE(controller->errorText());
  loop.advance(3s);
  EXPECT_EQ(swarm.statePaths().size(), 3u);
}

TEST_F(ControllerTest, UpdateRequiredWith400IsAnOrdinaryFailure) {
  swarm.fail(kParts, SuperTabFailure("UPDATE_REQUIRED", "Old.", 400));
  open();
  controller->start();
  loop.runUntilIdle();
  EXPECT_FALSE(controller->updateRequired());
  EXPECT_EQ(controller->errorText(), "Old.");
  loop.advance(3s);
  EXPECT_EQ(swarm.calls.size(), 2u);
}

TEST_F(ControllerTest, ConnectGraceHoldsFailuresBackAndRetries) {
  swarm.fail(kParts, SuperTabFailure("NETWORK", "Could not reach Corvane. Check your connection."));
  open(SuperTabReading::workspace());
  loop.advance(2s);
  controller->start();
  loop.runUntilIdle();
  EXPECT_FALSE(controller->errorText());
  EXPECT_TRUE(controller->loading());
  EXPECT_TRUE(controller->graceHolding());
  loop.advance(500ms);
  EXPECT_EQ(swarm.calls.size(), 2u);  // first retry after 500 ms
  loop.advance(10s);
  EXPECT_EQ(controller->errorText(), "Could not reach Corvane. Check your connection.");
  EXPECT_FALSE(controller->loading());
}

TEST_F(ControllerTest, GraceNeverHoldsClientRefusals) {
  struct Case {
    SuperTabReading reading;
    SuperTabFailure failure;
    bool held;
  };
  const Case cases[] = {
      {SuperTabReading::workspace(), SuperTabFailure("FORBIDDEN", "No.", 403), false},
      {SuperTabReading::workspace(), SuperTabFailure("DOWN", "Down.", 503), true},
      {SuperTabReading::workspace(), SuperTabFailure("MACHINE_UNAVAILABLE", "Team.", 0, true), false},
      {SuperTabReading::standard(), SuperTabFailure("DOWN", "Down.", 503), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure.code());
    swarm = ScriptedSwarm();
    swarm.fail(kParts, c.failure);
    open(c.reading);
    controller->start();
    loop.runUntilIdle();
    EXPECT_EQ(controller->graceHolding(), c.held);
    EXPECT_EQ(controller->errorText().has_value(), !c.held);
    controller->dispose();
  }
}

TEST_F(ControllerTest, NotFoundTakesAwayOnlyWhenNoLongerListed) {
  for (std::optional<bool> answer : {std::optional<bool>(true), std::optional<bool>(), std::optional<bool>(false)}) {
    swarm = ScriptedSwarm();
    swarm.answer(kParts, partsDocument("t1", {"lead"}));
    open(SuperTabReading::standard(), obj(R"({"tabId":"t1","accountId":"p1","drafts":{"lead":"keep me"}})"));
    controller->refresh();
    loop.runUntilIdle();
    swarm.fail(kChanges, SuperTabFailure("NOT_FOUND", "Gone.", 404));
    swarm.replies.erase(kParts);
    swarm.fail(kParts, SuperTabFailure("NOT_FOUND", "Gone.", 404));
    listed = answer;
    controller->refresh();
    loop.runUntilIdle();
    EXPECT_EQ(controller->takenAway(), answer == false);
    EXPECT_EQ(controller->snapshot() == nullptr, answer == false);
    EXPECT_EQ(controller->errorText(), "Gone.");
    EXPECT_EQ(controller->localState().drafts.at("lead"), "keep me");
  }
}

TEST_F(ControllerTest, ADifferentSwarmFailsTheRead) {
  swarm.answer(kParts, partsDocument("other", {"lead"}));
  open();
  controller->refresh();
  loop.runUntilIdle();
  EXPECT_FALSE(controller->snapshot());
  EXPECT_EQ(controller->errorText(), "Could not refresh this conversation. Try again.");
  EXPECT_TRUE(controller->readFailing());
}

TEST_F(ControllerTest, RemovedConversationsLoseTheirDraftsAndTheViewMoves) {
  swarm.answer(kParts, partsDocument("t1", {"lead", "c1", "c2"}));
  open(SuperTabReading::standard(),
       obj(R"({"tabId":"t1","accountId":"p1","selectedId":"c1","drafts":{"c1":"a","c2":"b"},"readAt":{"c1":3}})"));
  controller->refresh();
  loop.runUntilIdle();
  EXPECT_EQ(controller->selectedId(), "c1");
  swarm.answer(kChanges, json::object{{"cursor", "c1"},
                                      {"groups", json::array{json::object{{"key", "c1"}, {"version", 2}, {"deleted", true}}}}});
  controller->refresh();
  loop.runUntilIdle();
  EXPECT_EQ(controller->selectedId(), "lead");
  EXPECT_EQ(controller->localState().drafts, (std::map<std::string, std::string>{{"c2", "b"}}));
  EXPECT_FALSE(controller->localState().readAt.count("c1"));
  loop.advance(200ms);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(json::parse(writes[0]).at("selectedId"), "lead");
}

TEST_F(ControllerTest, LeftConversationsLoseTheirMessagesAfter15Minutes) {
  struct Case {
    Duration away;
    int64_t readAt;  // messages 4 and 5 are loaded
    bool kept;
  } cases[] = {
      {14min, 4, true},
      {16min, 4, false},  // one unread message
      {16min, 3, true},   // two unread messages
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.away.count()) + " " + std::to_string(c.readAt));
    swarm = ScriptedSwarm();
    json::object doc = partsDocument("t1", {"lead"});
    doc["groups"].as_array().push_back(groupPart("c1", 1, json::object{{"lastMessageSequence", 5}}));
    swarm.answer(kParts, doc);
    swarm.answer(kChanges, json::object{{"cursor", "c1"}});
    swarm.answer("/api/super-tabs/t1/conversations/c1/messages", pageOf({4, 5}));
    open(SuperTabReading::standard(),
         obj(R"({"tabId":"t1","accountId":"p1","readAt":{"c1":)" + std::to_string(c.readAt) + "}}"));
    controller->start();
    loop.runUntilIdle();
    controller->select("c1");
    controller->messages().loadMessages("c1").ignore();
    loop.runUntilIdle();
    ASSERT_TRUE(controller->messages().loaded("c1"));
    controller->select("lead");
    EXPECT_TRUE(controller->leftAt().count("c1"));
    loop.advance(c.away);
    EXPECT_EQ(controller->messages().loaded("c1") != nullptr, c.kept);
    EXPECT_EQ(controller->leftAt().count("c1") > 0, c.kept);
    controller->dispose();
  }
}

TEST_F(ControllerTest, ConversationsGoneFromTheSwarmLoseTheirCachedMessages) {
  json::object doc = partsDocument("t1", {"lead", "c1"});
  swarm.answer(kParts, doc);
  swarm.answer("/api/super-tabs/t1/conversations/c1/messages", pageOf({1}));
  open();
  controller->start();
  loop.runUntilIdle();
  controller->messages().loadMessages("c1").ignore();
  loop.runUntilIdle();
  ASSERT_TRUE(controller->messages().loaded("c1"));
  // A full load without c1 (not reported as removed) still drops its cache.
  swarm.answer(kChanges, json::object{{"reload", true}});
  swarm.replies.erase(kParts);
  swarm.answer(kParts, partsDocument("t1", {"lead"}));
  controller->refresh().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(controller->messages().loaded("c1"), nullptr);
}

TEST_F(ControllerTest, SavesAreDebouncedAndFlushWritesAtOnce) {
  open();
  for (int i = 0; i < 5; ++i) {
    controller->editLocalState().drafts["c"] = std::to_string(i);
    controller->saveSoon();
    loop.advance(20ms);
  }
  EXPECT_TRUE(writes.empty());
  loop.advance(200ms);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(json::parse(writes[0]).at("drafts").at("c"), "4");
  controller->saveSoon();
  controller->flush();
  loop.runUntilIdle();
  EXPECT_EQ(writes.size(), 2u);
  loop.advance(1s);
  EXPECT_EQ(writes.size(), 2u);  // the delayed save was cancelled
}

TEST_F(ControllerTest, AConfirmedMarkWithoutDataCountsAsSent) {
  startWith();
  swarm.answer("/api/super-tabs/t1/conversations/", json::value());  // success with null data
  controller->markConversationRead("c1", 5);
  loop.runUntilIdle();
  controller->markConversationRead("c1", 5);
  loop.runUntilIdle();
  EXPECT_EQ(callsTo("/api/super-tabs/t1/conversations/c1/read"), 1u);
  EXPECT_EQ(json::serialize(*swarm.calls.back().body), R"({"sequence":5})");
}

TEST_F(ControllerTest, DisposeStopsEverything) {
  Completer<json::value> answer;
  swarm.on(kParts, [&] { return answer.future(); });
  open();
  controller->start();
  int notified = 0;
  controller->addListener([&] { ++notified; });
  controller->dispose();
  answer.complete(partsDocument("t1", {"lead"}));
  loop.advance(10s);
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(swarm.calls.size(), 1u);
  controller->start();
  controller->refresh();
  loop.advance(10s);
  EXPECT_EQ(swarm.calls.size(), 1u);
}

}  // namespace
}  // namespace corvane
