#include "app/super_tabs/super_tab_threads.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_test_support.h"
#include "app/super_tabs/super_tab_thread_test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

const std::string kThreadQuery = kThreadPage + "?thread=r1";

class ThreadsTest : public ThreadFixture {
 protected:
  SuperTabThreads& threads() { return controller->threads(); }

  // c1 selected with the root r1 loaded in its chat.
  void startWithRoot(SwarmSetup setup = {}) {
    start(std::move(setup));
    swarm.answer(kThreadPage, threadPage({threadMessage("r1", 1)}));
    selectC1();
  }
  std::vector<std::string> threadIds() {
    std::vector<std::string> out;
    for (const auto& m : threads().threadMessages("r1")) out.push_back(m.id);
    return out;
  }
};

TEST_F(ThreadsTest, PagesThroughFiveAndThenOneEarlierPageAtATime) {
  startWithRoot();
  for (int i = 0; i < 5; ++i) {
    int64_t seq = 20 - i;
    swarm.answer(kThreadQuery, threadPage({threadMessage("m" + std::to_string(seq), seq, "r1")}, seq - 1));
  }
  threads().openThread("r1");
  loop.runUntilIdle();
  EXPECT_EQ(asked(kThreadPage),
            (std::vector<std::string>{"", "?thread=r1", "?thread=r1&before=19&beforeId=r19",
                                      "?thread=r1&before=18&beforeId=r18", "?thread=r1&before=17&beforeId=r17",
                                      "?thread=r1&before=16&beforeId=r16"}));
  EXPECT_TRUE(threads().hasEarlierReplies("r1"));
  EXPECT_EQ(threadIds(), (std::vector<std::string>{"r1", "m16", "m17", "m18", "m19", "m20"}));

  // Two earlier loads while one runs: one request, one future.
  swarm.calls.clear();
  Completer<json::value> held;
  swarm.on(kThreadQuery + "&before=15", [&] { return held.future(); });
  auto a = threads().loadThread(true);
  auto b = threads().loadThread(true);
  EXPECT_EQ(asked(kThreadPage), (std::vector<std::string>{"?thread=r1&before=15&beforeId=r15"}));
  held.complete(threadPage({threadMessage("m15", 15, "r1")}, 14));
  loop.runUntilIdle();
  EXPECT_TRUE(a.isComplete() && b.isComplete());
  EXPECT_EQ(threadIds(), (std::vector<std::string>{"r1", "m15", "m16", "m17", "m18", "m19", "m20"}));
  EXPECT_TRUE(threads().hasEarlierReplies("r1"));
  EXPECT_FALSE(threads().loadingEarlier());

  // The last earlier page has no cursor: none is left.
  swarm.answer(kThreadQuery + "&before=14", threadPage({threadMessage("m14", 14, "r1")}));
  threads().loadThread(true).ignore();
  loop.runUntilIdle();
  EXPECT_FALSE(threads().hasEarlierReplies("r1"));
  EXPECT_EQ(threadIds().size(), 8u);
}

TEST_F(ThreadsTest, APlainLoadEndingEarlyLeavesNoCursor) {
  startWithRoot();
  swarm.answer(kThreadQuery, threadPage({threadMessage("m2", 2, "r1")}, 1));
  swarm.answer(kThreadQuery + "&before=1", threadPage({threadMessage("m3", 3, "r1")}));
  threads().openThread("r1");
  loop.runUntilIdle();
  EXPECT_FALSE(threads().hasEarlierReplies("r1"));
  // The root came from the chat: no single-message read.
  for (const auto& p : asked(kThreadPage)) EXPECT_EQ(p.find("messageId"), std::string::npos) << p;
}

TEST_F(ThreadsTest, FindsOrDropsARootMissingFromThePages) {
  struct Case {
    const char* name;
    json::object byId;
    bool kept;
  };
  std::vector<Case> cases = {
      {"found by id", threadPage({threadMessage("r9", 5), threadMessage("x", 6)}), true},
      {"not found", threadPage({threadMessage("x", 6)}), false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    swarm = ScriptedSwarm();
    startWithRoot();
    swarm.answer(kThreadPage + "?thread=r9", threadPage({threadMessage("m7", 7, "r9")}));
    swarm.answer(kThreadPage + "?messageId=r9", c.byId);
    threads().openThread("r9");
    loop.runUntilIdle();
    EXPECT_EQ(threads().currentThread().has_value(), c.kept);
    bool remembered = false;
    for (const auto& e : controller->localState().openThreads) remembered = remembered || e.second == "r9";
    EXPECT_EQ(remembered, c.kept);
    if (c.kept) {
      std::vector<std::string> ids;
      for (const auto& m : threads().threadMessages("r9")) ids.push_back(m.id);
      EXPECT_EQ(ids, (std::vector<std::string>{"r9", "m7"}));
    }
  }
}

TEST_F(ThreadsTest, LoadFailuresDropTheThreadOnlyWhenItIsGone) {
  struct Case {
    const char* name;
    SuperTabFailure failure;
    bool kept;
  };
  std::vector<Case> cases = {
      {"not found", SuperTabFailure("NOT_FOUND", "No such thread.", 404), false},
      {"forbidden", SuperTabFailure("FORBIDDEN", "No.", 403), false},
      {"slow", SuperTabFailure("MACHINE_SLOW", "Your computer is slow to answer.", 0), true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    swarm = ScriptedSwarm();
    startWithRoot();
    swarm.fail(kThreadQuery, c.failure);
    threads().openThread("r1");
    loop.runUntilIdle();
    EXPECT_EQ(threads().currentThread().has_value(), c.kept);
    EXPECT_EQ(controller->localState().openThreads.empty(), !c.kept);
    EXPECT_EQ(controller->errorText().has_value(), c.kept);
    EXPECT_FALSE(controller->takenAway());
  }
}

TEST_F(ThreadsTest, SummariesAndSeenMarksOnlyRise) {
  start();
  json::object page = threadPage({threadMessage("r1", 1)});
  page["threads"] = json::array{json::object{{"id", "r1"}, {"replies", 3}, {"lastSequence", 9}}};
  swarm.answer(kThreadPage, page);
  selectC1();
  ASSERT_TRUE(threads().thread("c1", "r1"));
  EXPECT_EQ(threads().thread("c1", "r1")->lastSequence, 9);
  // Nothing read yet: the thread counts as seen up to the read mark, 0.
  EXPECT_EQ(threads().seen("r1"), 0);

  swarm.answer(kThreadQuery, threadPage({threadMessage("m9", 9, "r1")}));
  threads().openThread("r1");
  loop.runUntilIdle();
  EXPECT_EQ(threads().seen("r1"), 9);
  bool posted = false;
  for (const auto& call : swarm.calls) {
    if (call.path == kThreadTab + "/conversations/c1/threads/r1/read") posted = call.body->at("sequence") == 9;
  }
  EXPECT_TRUE(posted);

  // An older summary is ignored; the seen mark stays.
  threads().keepThreads("c1", json::array{json::object{{"id", "r1"}, {"replies", 1}, {"lastSequence", 4}}});
  EXPECT_EQ(threads().thread("c1", "r1")->lastSequence, 9);
  EXPECT_EQ(threads().seen("r1"), 9);
  EXPECT_ANY_THROW(threads().keepThreads("c1", json::array{json::value(3)}));
}

TEST_F(ThreadsTest, AThreadIsUnreadForItsPeopleUntilReadUpToItsLastMessage) {
  start();
  controller->editLocalState().threadSeen = {{"r1", 4}};
  struct Case {
    const char* name;
    const char* thread;
    bool unread;
  };
  const Case cases[] = {
      {"read up to 4 of 6", R"({"id":"r1","replies":1,"lastSequence":6,"people":["p1"],"authors":[{"kind":"person","id":"p2"}]})", true},
      {"not among its people", R"({"id":"r1","replies":1,"lastSequence":6,"people":["p2"]})", false},
      {"read to the end", R"({"id":"r1","replies":1,"lastSequence":4,"people":["p1"]})", false},
      {"own last message", R"({"id":"r1","replies":1,"lastSequence":6,"people":["p1"],"authors":[{"kind":"person","id":"p1"}]})", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(threads().threadUnread(SuperTabThread::fromJson(obj(c.thread))), c.unread) << c.name;
  }
}

TEST_F(ThreadsTest, TheFiveHundredFirstRememberedThreadDropsTheOldest) {
  startWithRoot();
  auto& open = controller->editLocalState().openThreads;
  for (int i = 0; i < 500; ++i) open.emplace_back("old" + std::to_string(i), "root");
  swarm.answer(kThreadQuery, threadPage({threadMessage("m2", 2, "r1")}));
  threads().openThread("r1");
  loop.runUntilIdle();
  const auto& now = controller->localState().openThreads;
  ASSERT_EQ(now.size(), 500u);
  EXPECT_EQ(now.front().first, "old1");
  EXPECT_EQ(now.back(), std::make_pair(std::string("c1"), std::string("r1")));
}

TEST_F(ThreadsTest, ARestoredOpenThreadLoadsAfterTheFirstRead) {
  SwarmSetup setup;
  setup.localDoc = obj(R"({"tabId":"t1","accountId":"p1","selectedId":"c1","openThreads":{"c1":"r1"}})");
  swarm.answer(kThreadQuery, threadPage({threadMessage("r1", 1), threadMessage("m2", 2, "r1")}));
  start(std::move(setup));
  ASSERT_TRUE(threads().currentThread());
  EXPECT_TRUE(threads().threadHidden());
  EXPECT_FALSE(threads().loadsOnFirstRead());
  EXPECT_EQ(threadIds(), (std::vector<std::string>{"r1", "m2"}));
  // Hidden: nothing is seen until the panel shows.
  EXPECT_EQ(threads().seen("r1"), 0);
  threads().threadPaneShown();
  EXPECT_EQ(threads().seen("r1"), 2);
}

TEST_F(ThreadsTest, MovingTheViewKeepsEachConversationsThread) {
  startWithRoot();
  swarm.answer(kThreadQuery, threadPage({threadMessage("m2", 2, "r1")}));
  threads().openThread("r1", std::string("m2"));
  loop.runUntilIdle();
  EXPECT_EQ(threads().takeThreadTarget(), std::make_pair(std::string("m2"), std::string("r1")));
  EXPECT_EQ(threads().takeThreadTarget(), std::nullopt);
  swarm.answer(kThreadTab + "/conversations/lead/messages", threadPage({}));
  controller->messages().select("lead").ignore();
  loop.runUntilIdle();
  EXPECT_FALSE(threads().currentThread());
  controller->messages().select("c1").ignore();
  loop.runUntilIdle();
  ASSERT_TRUE(threads().currentThread());
  EXPECT_EQ(threads().currentThread()->second, "r1");
  EXPECT_TRUE(threads().threadHidden());
  threads().closeThread();
  EXPECT_FALSE(threads().currentThread());
  EXPECT_TRUE(controller->localState().openThreads.empty());
}

TEST_F(ThreadsTest, DraftsKeepOnlyMentionsStillInTheText) {
  startWithRoot();
  swarm.answer(kThreadQuery, threadPage({}));
  threads().openThread("r1");
  loop.runUntilIdle();
  threads().setThreadDraft("r1", "hi @Ana and @Bo");
  threads().threadMention("p2", "@Ana");
  threads().threadMention("a9", "@Cy");  // not in the draft
  EXPECT_EQ(threads().threadMentions("c1", "r1"), (std::map<std::string, std::string>{{"p2", "@Ana"}}));
  threads().setThreadDraft("r1", "hi @Bo");
  EXPECT_TRUE(threads().threadMentions("c1", "r1").empty());
  threads().setThreadDraft("r1", "");
  EXPECT_EQ(threads().threadDraft("r1"), "");
  EXPECT_TRUE(controller->localState().threadDrafts.empty());
}

class ThreadReplyTest : public ThreadsTest {
 protected:
  void openWithAgent(SwarmSetup setup = {}) {
    setup.agents.push_back(agentRow("a1"));
    start(std::move(setup));
    swarm.answer(kThreadPage, threadPage({threadMessage("r1", 1)}));
    selectC1();
    swarm.answer(kThreadQuery, threadPage({}));
    threads().openThread("r1");
    loop.runUntilIdle();
  }
};

TEST_F(ThreadReplyTest, SendsTheDraftAsOneCommandAndClearsIt) {
  openWithAgent();
  swarm.answer(kThreadTab + "/commands", json::object{{"result", {{"messageId", "m5"}}}});
  threads().setThreadDraft("r1", "  thanks @Ana  ");
  threads().threadMention("p2", "@Ana");
  bool queued = false;
  auto reply = threads().sendThreadReply(true, false, [&] { queued = true; });
  loop.runUntilIdle();
  ASSERT_TRUE(reply.isComplete() && reply.value());
  EXPECT_TRUE(queued);
  auto sent = commands();
  ASSERT_EQ(sent.size(), 1u);
  const json::object& command = sent[0].at("command").as_object();
  EXPECT_EQ(json::serialize(command),
            R"({"type":"message.send","conversationId":"c1","text":"thanks @Ana","replyTo":"r1","recipientIds":[],)"
            R"("mentions":["p2"],"alsoSend":true})");
  EXPECT_EQ(threads().threadDraft("r1"), "");
}

TEST_F(ThreadReplyTest, RefusalsKeepTheDraft) {
  struct Case {
    const char* name;
    bool pending;
    std::string mention;  // agent id mentioned as "@Helper"
    bool newSession;
    std::optional<std::string> error;
  };
  std::vector<Case> cases = {
      {"agent not in the conversation", false, "a1", false,
       "A mentioned agent is no longer in this conversation. Remove its mention or choose another agent."},
      {"a pending command", true, "", false, std::nullopt},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    swarm = ScriptedSwarm();
    openWithAgent();
    if (c.pending) controller->editLocalState().pending = std::make_pair(std::string(32, 'a'), json::object{{"type", "x"}});
    threads().setThreadDraft("r1", "look @Helper");
    if (!c.mention.empty()) threads().threadMention(c.mention, "@Helper");
    auto sent = threads().sendThreadReply(false, c.newSession);
    loop.runUntilIdle();
    ASSERT_TRUE(sent.isComplete());
    EXPECT_FALSE(sent.value());
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(threads().threadDraft("r1"), "look @Helper");
    if (c.error) {
      EXPECT_EQ(threads().threadComposerError("c1", "r1"), c.error);
    }
  }
}

TEST_F(ThreadReplyTest, AMentionInASessionThreadIsRefused) {
  SwarmSetup setup;
  setup.groups.push_back(groupPart("b1", 1,
                                   {{"kind", "buddy"},
                                    {"buddyOwnerId", "p1"},
                                    {"agentIds", json::array{"a1"}},
                                    {"buddySessions", json::array{json::object{{"thread", "r1"}, {"agentId", "a1"}}}}}));
  setup.agents.push_back(agentRow("a1", {{"contributorId", "p1"}}));
  start(std::move(setup));
  swarm.answer(kThreadTab + "/conversations/b1/messages", threadPage({threadMessage("r1", 1, std::nullopt, "b1")}));
  controller->messages().select("b1").ignore();
  loop.runUntilIdle();
  swarm.answer(kThreadTab + "/conversations/b1/messages?thread=r1", threadPage({}));
  threads().openThread("r1");
  loop.runUntilIdle();
  threads().setThreadDraft("r1", "@Helper again");
  threads().threadMention("a1", "@Helper");
  auto sent = threads().sendThreadReply(false, false);
  loop.runUntilIdle();
  EXPECT_FALSE(sent.value());
  EXPECT_EQ(threads().threadComposerError("b1", "r1"),
            "Only this thread's session hears a reply here. Remove the agent's mention.");
  EXPECT_EQ(threads().threadDraft("r1"), "@Helper again");
}

TEST_F(ThreadReplyTest, AFileAloneIsSentWithEmptyText) {
  std::vector<std::string> uploadedFrom;
  uploader = [&](SuperTabUploadRequest request) {
    uploadedFrom.push_back(request.conversationId);
    return Future<json::object>::ready(json::object{{"attachment", {{"id", "f1"}}}});
  };
  start();
  swarm.answer(kThreadPage, threadPage({threadMessage("r1", 1)}));
  selectC1();
  swarm.answer(kThreadQuery, threadPage({}));
  threads().openThread("r1");
  loop.runUntilIdle();
  threads().threadAttachments().add(std::make_shared<SuperTabFile>(SuperTabFile{"a.txt", "abc"}));
  EXPECT_FALSE(controller->uploads().hasFiles("c1"));
  swarm.answer(kThreadTab + "/commands", json::object{{"result", {{"messageId", "m5"}}}});
  auto reply = threads().sendThreadReply(false, false);
  loop.runUntilIdle();
  ASSERT_TRUE(reply.value());
  EXPECT_EQ(uploadedFrom, (std::vector<std::string>{"c1"}));
  auto sent = commands();
  ASSERT_EQ(sent.size(), 1u);
  const json::object& command = sent[0].at("command").as_object();
  EXPECT_EQ(command.at("text"), "");
  EXPECT_EQ(command.at("attachmentIds"), json::array{"f1"});
  EXPECT_TRUE(threads().threadAttachments().empty());
}

}  // namespace
}  // namespace corvane
