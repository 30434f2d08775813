// A Swarm opened over loopback: the controller reads the fake service
// through the direct road (API client, bearer token, whitelist), follows
// three change polls, and sends messages.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/api/api_client.h"
#include "app/api/api_test_support.h"
#include "app/super_tabs/super_tab_command.h"
#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_message.h"
#include "tools/fake_service/fake_service.h"
#include "tools/fake_service/fake_swarm_service.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace json = boost::json;

class FixedTokenAuth final : public DirectAuth {
 public:
  explicit FixedTokenAuth(std::string token) : token_(std::move(token)) {}
  int64_t signInGeneration() const override { return 1; }
  Future<std::string> accessToken(AccessTokenOptions) override { return Future<std::string>::ready(token_); }

 private:
  std::string token_;
};

class SwarmLoopbackTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  fake::FakeService service;
  fake::FakeSwarmService swarms{service};
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<SuperTabController> controller;
  // Wraps the direct road, when set.
  std::function<SuperTabCall(SuperTabCall)> wrap;

  SwarmLoopbackTest() {
    AppConfig config;
    config.apiBaseUrl = service.baseUrl();
    api = std::make_unique<ApiClient>(std::make_shared<FixedTokenAuth>(service.accessToken()), config, nullptr,
                                      nullptr, loop.clock());
    swarms.addSwarm("team-1", "Team", "user-1");
    swarms.addConversation("team-1", "lead", "Lead");
  }
  ~SwarmLoopbackTest() override {
    if (controller) controller->dispose();
  }
  void open() {
    SuperTabControllerHooks hooks;
    hooks.call = superTabBackendTransport([this] { return api.get(); });
    if (wrap) hooks.call = wrap(hooks.call);
    controller = std::make_unique<SuperTabController>("team-1", "user-1", json::object{}, std::move(hooks), loop);
    controller->start();
    ASSERT_TRUE(waitForReads(1));
  }
  bool waitForReads(int64_t reads) {
    return testing::waitUntil(loop, [&] {
      return controller->stateReads() >= reads && !controller->loading() && !controller->readRunning();
    });
  }
  // One poll: the tick fires, and the loop runs until the read is in.
  void poll() {
    int64_t before = controller->stateReads();
    loop.advance(SuperTabController::kPollEvery);
    ASSERT_TRUE(waitForReads(before + 1));
  }
  json::object page(const std::string& conversationId) {
    Future<json::value> f =
        superTabBackendTransport([this] { return api.get(); })(
            "GET", controller->path() + "/conversations/" + conversationId + "/messages", std::nullopt);
    testing::settle(loop, f);
    return f.value().as_object();
  }
};

TEST_F(SwarmLoopbackTest, ThreeChangePollsBringAConversationMessagesAndAThread) {
  open();
  ASSERT_TRUE(controller->snapshot());
  EXPECT_EQ(controller->snapshot()->name, "Team");
  EXPECT_FALSE(controller->snapshot()->conversation("plans"));

  swarms.addConversation("team-1", "plans", "Plans");
  poll();
  auto plans = controller->snapshot()->conversation("plans");
  ASSERT_TRUE(plans);
  EXPECT_EQ(plans->title, "Plans");

  std::string first = swarms.addMessage("team-1", "plans", "hello", "user-1");
  swarms.addMessage("team-1", "plans", "second", "user-1");
  poll();
  EXPECT_EQ(controller->snapshot()->conversation("plans")->lastMessageSequence,
            swarms.conversation("team-1", "plans").at("lastMessageSequence").as_int64());

  swarms.addMessage("team-1", "plans", "a reply", "user-1", first);
  poll();
  auto held = controller->snapshot()->conversation("plans");
  EXPECT_EQ(held->lastMessageSequence, 3);
  EXPECT_EQ(held->lastMainSequence, 2);

  json::object answer = page("plans");
  json::array expected = swarms.messages("team-1", "plans");
  ASSERT_EQ(answer.at("messages").as_array().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SuperTabMessage got = SuperTabMessage::fromJson(answer.at("messages").at(i).as_object());
    const json::object& want = expected[i].as_object();
    EXPECT_EQ(got.id, want.at("id").as_string());
    EXPECT_EQ(got.text, want.at("text").as_string());
    EXPECT_EQ(got.sequence, want.at("sequence").as_int64());
  }
  SuperTabMessage reply = SuperTabMessage::fromJson(answer.at("messages").at(2).as_object());
  EXPECT_TRUE(reply.threadReply());
  EXPECT_FALSE(reply.inMainStream());
  SuperTabThread thread = SuperTabThread::fromJson(answer.at("threads").at(0).as_object());
  EXPECT_EQ(thread.id, first);
  EXPECT_EQ(thread.replies, 1);
  EXPECT_EQ(thread.lastSequence, 3);

  // Only the first read was a full load.
  EXPECT_EQ(service.receivedFor("GET", "/api/super-tabs/team-1/parts").size(), 1u);
  EXPECT_EQ(service.receivedFor("GET", "/api/super-tabs/team-1/changes").size(), 3u);
}

TEST_F(SwarmLoopbackTest, ReadMarksAndServiceFailures) {
  open();
  controller->markConversationRead("lead", 4);
  ASSERT_TRUE(testing::waitUntil(loop, [&] { return swarms.readMark("team-1", "lead") == 4; }));
  swarms.failNext("/api/super-tabs/team-1/changes", fake::ServiceReply::error(503, "DOWN", "The Swarm is resting."));
  loop.advance(SuperTabController::kPollEvery);
  ASSERT_TRUE(testing::waitUntil(loop, [&] { return controller->readFailing(); }));
  EXPECT_EQ(controller->errorText(), "The Swarm is resting.");
  poll();
  EXPECT_FALSE(controller->errorText());
  EXPECT_EQ(controller->snapshot()->readMarks.at("lead"), 4);
  swarms.failNext("/api/super-tabs/team-1/changes", fake::ServiceReply::raw(426, "old"));
  loop.advance(SuperTabController::kPollEvery);
  ASSERT_TRUE(testing::waitUntil(loop, [&] { return controller->updateRequired(); }));
  EXPECT_EQ(controller->errorText(), "Update Corvane to keep using this Swarm.");
}

// `answer` once `gate` completed.
Future<json::value> answerAfter(Future<void> gate, Future<json::value> answer) {
  co_await gate;
  json::value value = co_await answer;
  co_return value;
}

TEST_F(SwarmLoopbackTest, ThreeMessagesWhileTheFirstAnswerIsDelayed) {
  // The service takes the first message at once; its answer reaches the
  // controller only when the test lets it.
  Completer<void> release;
  bool held = false;
  std::vector<Future<json::value>> calls;  // every answer, so none is left in flight at the end
  wrap = [&](SuperTabCall inner) -> SuperTabCall {
    return [&, inner](std::string method, std::string path, std::optional<json::object> body) {
      Future<json::value> answer = inner(method, path, std::move(body));
      calls.push_back(answer);
      if (held || path != "/api/super-tabs/team-1/commands") return answer;
      held = true;
      return answerAfter(release.future(), answer);
    };
  };
  open();
  SuperTabSender& sender = controller->sender();
  std::vector<Future<SuperTabResult>> results;
  for (const char* text : {"one", "two", "three"}) {
    sender.setDraft("lead", text);
    results.push_back(sender.send());
  }
  ASSERT_TRUE(testing::waitUntil(loop, [&] { return swarms.commandsApplied("team-1") == 1; }));
  // A poll and a messages read bring the first message before its answer:
  // it shows once, as the message, and the other two as outgoing rows.
  poll();
  Future<void> loaded = controller->messages().loadMessages("lead");
  ASSERT_TRUE(testing::waitUntil(loop, [&] { return loaded.isComplete(); }));
  ASSERT_EQ(controller->messages().messages("lead").size(), 1u);
  std::vector<std::string> rows;
  for (const auto& row : sender.outgoing("lead")) rows.push_back(row.text);
  EXPECT_EQ(rows, (std::vector<std::string>{"two", "three"}));
  EXPECT_EQ(service.receivedFor("POST", "/api/super-tabs/team-1/commands").size(), 1u);

  release.complete();
  ASSERT_TRUE(testing::waitUntil(loop, [&] {
    return results.back().isComplete() && !sender.pendingCommand() && !sender.draining();
  }));
  for (const auto& r : results) EXPECT_TRUE(r.value());
  json::array held3 = swarms.messages("team-1", "lead");
  ASSERT_EQ(held3.size(), 3u);
  const char* order[] = {"one", "two", "three"};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(held3[i].at("text"), order[i]);
  EXPECT_EQ(swarms.commandsApplied("team-1"), 3u);
  EXPECT_EQ(service.receivedFor("POST", "/api/super-tabs/team-1/commands").size(), 3u);

  loaded = controller->messages().loadMessages("lead");
  ASSERT_TRUE(testing::waitUntil(loop, [&] { return loaded.isComplete(); }));
  auto shown = controller->messages().messages("lead");
  ASSERT_EQ(shown.size(), 3u);
  std::set<std::string> identities;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(shown[i].text, order[i]);
    identities.insert(sender.messageIdentity(shown[i].id));
  }
  EXPECT_EQ(identities.size(), 3u);
  EXPECT_TRUE(sender.outgoing("lead").empty());

  controller->messages().markRead("lead");
  int64_t last = shown.back().sequence;
  ASSERT_TRUE(testing::waitUntil(loop, [&] { return swarms.readMark("team-1", "lead") == last; }));
  EXPECT_EQ(controller->messages().readMark("lead"), last);
  EXPECT_EQ(controller->messages().unreadCount("lead"), 0);
  ASSERT_TRUE(testing::waitUntil(loop, [&] {
    return std::all_of(calls.begin(), calls.end(), [](const Future<json::value>& f) { return f.isComplete(); });
  }));
}

TEST_F(SwarmLoopbackTest, AThreadLoadsPageByPageAndTakesAReply) {
  swarms.addConversation("team-1", "plans", "Plans");
  std::string root = swarms.addMessage("team-1", "plans", "the plan", "user-1");
  for (int i = 1; i <= 12; ++i) swarms.addMessage("team-1", "plans", "reply " + std::to_string(i), "user-1", root);
  swarms.setThreadPageSize(2);
  std::vector<Future<json::value>> calls;  // every answer, so none is left in flight at the end
  wrap = [&](SuperTabCall inner) -> SuperTabCall {
    return [&, inner](std::string method, std::string path, std::optional<json::object> body) {
      calls.push_back(inner(method, path, std::move(body)));
      return calls.back();
    };
  };
  open();
  Future<bool> selected = controller->messages().select("plans");
  testing::settle(loop, selected);
  ASSERT_TRUE(selected.value());
  ASSERT_TRUE(testing::waitUntil(loop, [&] { return !controller->messages().reading("plans"); }));

  SuperTabThreads& threads = controller->threads();
  threads.openThread(root);
  // Five pages of two leave the root and two replies for earlier pages.
  ASSERT_TRUE(testing::waitUntil(loop, [&] { return threads.hasEarlierReplies(root); }));
  EXPECT_EQ(threads.seen(root), 13);
  for (bool more : {true, false}) {
    Future<void> earlier = threads.loadThread(true);
    testing::settle(loop, earlier);
    EXPECT_EQ(threads.hasEarlierReplies(root), more);
  }
  EXPECT_EQ(threads.threadMessages(root).size(), 13u);
  EXPECT_EQ(service.receivedFor("GET", "/api/super-tabs/team-1/conversations/plans/messages").size(), 8u);

  threads.setThreadDraft(root, "on it");
  Future<SuperTabResult> reply = threads.sendThreadReply(false, false);
  testing::settle(loop, reply);
  ASSERT_TRUE(reply.value());
  json::array held = swarms.messages("team-1", "plans");
  const json::object& last = held.back().as_object();
  EXPECT_EQ(last.at("text"), "on it");
  EXPECT_EQ(last.at("thread"), json::value(root));
  EXPECT_EQ(threads.threadDraft(root), "");
  Future<void> again = threads.loadThread();
  testing::settle(loop, again);
  EXPECT_EQ(threads.threadMessages(root).back().text, "on it");
  ASSERT_TRUE(testing::waitUntil(loop, [&] {
    return std::all_of(calls.begin(), calls.end(), [](const Future<json::value>& f) { return f.isComplete(); });
  }));
}

}  // namespace
}  // namespace corvane
