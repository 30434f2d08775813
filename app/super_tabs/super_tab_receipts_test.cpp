#include "app/super_tabs/super_tab_receipts.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

const std::string kReceiptPage = "/api/super-tabs/t1/conversations/c1/messages";
const std::string kNotify = "/api/super-tabs/t1/conversations/c1/notifications";

json::object ownMessage(const std::string& status) {
  return {{"id", "m1"},
          {"conversationId", "c1"},
          {"text", "hi"},
          {"sequence", 1},
          {"author", {{"kind", "person"}, {"id", "p1"}}},
          {"source", {{"kind", "composer"}}},
          {"deliveries", json::array{json::object{{"agentId", "a1"}, {"status", status}}}}};
}

class ReceiptsTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  std::unique_ptr<SuperTabController> controller;

  void start(const std::string& status) {
    json::object parts = partsDocument("t1", {"lead", "c1"}, "c0", 10, {{"p1", "owner"}});
    parts["derived"] = json::object{{"chatSettings", {{"c1", "all"}}}};
    swarm.answer("/api/super-tabs/t1/parts", parts);
    swarm.answer("/api/super-tabs/t1/changes", json::object{{"cursor", "c1"}});
    swarm.answer(kReceiptPage, json::object{{"messages", json::array{ownMessage(status)}}, {"next", nullptr}});
    // Every state read catches up; nothing newer was written.
    swarm.answer(kReceiptPage + "?after=", json::object{{"messages", json::array()}, {"next", nullptr}});
    SuperTabControllerHooks hooks;
    hooks.call = swarm.call();
    controller = std::make_unique<SuperTabController>("t1", "p1", json::object{}, std::move(hooks), loop);
    controller->start();
    loop.runUntilIdle();
    controller->editLocalState().selectedId = "c1";
    controller->messages().loadMessages("c1").ignore();
    loop.runUntilIdle();
  }
  size_t receiptReads() {
    size_t n = 0;
    for (const auto& c : swarm.calls) n += c.path == kReceiptPage + "?messageId=m1";
    return n;
  }
};

TEST_F(ReceiptsTest, WatchWindowsByStatus) {
  struct Case {
    const char* status;
    Duration open;  // how long the receipt is watched
  };
  const Case cases[] = {{"queued", 600s}, {"claimed", 3600s}, {"uncertain", 3600s}, {"delivered", 0s}, {"answered", 0s}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    swarm = ScriptedSwarm();
    start(c.status);
    EXPECT_EQ(controller->receipts().receiptOpen("c1"), c.open > 0s);
    if (c.open == 0s) continue;
    loop.jump(c.open - 1s);
    EXPECT_TRUE(controller->receipts().receiptOpen("c1"));
    loop.jump(1s);
    EXPECT_FALSE(controller->receipts().receiptOpen("c1"));
  }
}

TEST_F(ReceiptsTest, AWaitingReceiptIsReadAboutEvery30s) {
  start("queued");
  json::object delivered = ownMessage("delivered");
  swarm.answer(kReceiptPage + "?messageId=m1", json::object{{"messages", json::array{ownMessage("queued")}}});
  // The load that brought the message counts as a receipt read.
  loop.advance(27s);
  EXPECT_EQ(receiptReads(), 0u);
  loop.advance(3s);
  EXPECT_EQ(receiptReads(), 1u);
  loop.advance(27s);
  EXPECT_EQ(receiptReads(), 1u);
  loop.advance(3s);
  EXPECT_EQ(receiptReads(), 2u);
  swarm.replies.erase(kReceiptPage + "?messageId=m1");
  swarm.answer(kReceiptPage + "?messageId=m1", json::object{{"messages", json::array{delivered}}});
  loop.advance(30s);
  EXPECT_EQ(controller->messages().loaded("c1")->front().receiptDelivery()->status, "delivered");
  size_t reads = receiptReads();
  loop.advance(120s);
  EXPECT_EQ(receiptReads(), reads);
}

TEST_F(ReceiptsTest, AnotherMessageInTheReceiptAnswerFailsIt) {
  start("queued");
  json::object other = ownMessage("queued");
  other["id"] = "m9";
  swarm.answer(kReceiptPage + "?messageId=m1", json::object{{"messages", json::array{other}}});
  // The receipt is due 30 s after the load that brought it.
  controller->receipts().checkReceipt();
  loop.runUntilIdle();
  EXPECT_EQ(receiptReads(), 0u);
  // A state read that never ends keeps its success from clearing the text.
  Completer<json::value> never;
  swarm.replies.erase("/api/super-tabs/t1/changes");
  swarm.on("/api/super-tabs/t1/changes", [never] { return never.future(); });
  loop.advance(30s);
  EXPECT_EQ(receiptReads(), 1u);
  EXPECT_EQ(controller->errorText(), "Could not refresh this conversation. Try again.");
  EXPECT_EQ(controller->messages().loaded("c1")->front().id, "m1");
}

TEST_F(ReceiptsTest, NotificationLevels) {
  start("delivered");
  EXPECT_EQ(controller->receipts().notifyOf("c1"), SuperTabNotify::all);
  EXPECT_EQ(controller->receipts().notifyOf("lead"), SuperTabNotify::mentions);
  Completer<json::value> answer;
  swarm.on(kNotify, [&] { return answer.future(); });
  auto chosen = controller->receipts().setNotify("c1", SuperTabNotify::muted);
  EXPECT_EQ(controller->receipts().notifyOf("c1"), SuperTabNotify::muted);
  EXPECT_EQ(swarm.calls.back().body->at("notify"), "muted");
  answer.complete(json::object{{"notify", "muted"}});
  loop.runUntilIdle();
  EXPECT_TRUE(chosen.value());
  // Kept until a read that started after the answer brings the setting.
  EXPECT_EQ(controller->receipts().notifyOf("c1"), SuperTabNotify::muted);
  swarm.replies.erase("/api/super-tabs/t1/changes");
  swarm.answer("/api/super-tabs/t1/changes",
               json::object{{"cursor", "c2"}, {"derived", {{"chatSettings", {{"c1", "mentions"}}}}}});
  loop.advance(3s);
  EXPECT_EQ(controller->receipts().notifyOf("c1"), SuperTabNotify::mentions);

  struct Case {
    const char* name;
    std::function<Future<json::value>()> reply;
    bool result;
  };
  const Case cases[] = {
      {"other level", [] { return Future<json::value>::ready(json::object{{"notify", "all"}}); }, false},
      {"absent is mentions", [] { return Future<json::value>::ready(json::object{}); }, false},
      {"not text", [] { return Future<json::value>::ready(json::object{{"notify", 3}}); }, false},
      {"failure", [] { return Future<json::value>::failed(SuperTabFailure("DOWN", "Later.", 503)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    swarm.replies.erase(kNotify);
    swarm.on(kNotify, c.reply);
    auto f = controller->receipts().setNotify("c1", SuperTabNotify::muted);
    loop.runUntilIdle();
    EXPECT_EQ(f.value(), c.result);
    EXPECT_EQ(controller->receipts().notifyOf("c1"), SuperTabNotify::mentions);
  }
}

TEST_F(ReceiptsTest, OnlyOwnMessagesSinceASequence) {
  json::object other = ownMessage("answered");
  other["id"] = "m2";
  other["sequence"] = 2;
  other["author"] = json::object{{"kind", "person"}, {"id", "p2"}};
  json::object otherReply = other;
  otherReply["thread"] = "m1";
  json::object otherInChat = otherReply;
  otherInChat["alsoInChat"] = true;
  struct Case {
    const char* name;
    json::array messages;
    json::value next;
    bool failed;
    bool own;
  };
  std::vector<Case> cases = {
      {"empty", json::array{}, nullptr, false, false},
      {"own and a thread reply", json::array{ownMessage("queued"), otherReply}, nullptr, false, true},
      {"someone else", json::array{ownMessage("queued"), other}, nullptr, false, false},
      {"a reply also in the chat", json::array{ownMessage("queued"), otherInChat}, nullptr, false, false},
      {"more follow", json::array{ownMessage("queued")}, json::object{{"sequence", 9}, {"id", "m9"}}, false, false},
      {"failure", json::array{}, nullptr, true, false},
  };
  start("answered");
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    swarm.replies.erase(kReceiptPage + "?after=0");
    if (c.failed) {
      swarm.fail(kReceiptPage + "?after=0", SuperTabFailure("NETWORK", "Could not reach Corvane.", 0));
    } else {
      swarm.answer(kReceiptPage + "?after=0", json::object{{"messages", c.messages}, {"next", c.next}});
    }
    auto only = controller->receipts().onlyOwnSince("c1", 0);
    loop.runUntilIdle();
    ASSERT_TRUE(only.isComplete());
    EXPECT_EQ(only.value(), c.own);
  }
}

TEST_F(ReceiptsTest, AnOpenedNoticeIsTakenOnce) {
  start("answered");
  controller->receipts().openNotice("mention", "n1");
  EXPECT_EQ(controller->receipts().takePendingNotice(), std::make_pair(std::string("n1"), std::string("mention")));
  EXPECT_EQ(controller->receipts().takePendingNotice(), std::nullopt);
}

}  // namespace
}  // namespace corvane
