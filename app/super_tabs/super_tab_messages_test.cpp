#include "app/super_tabs/super_tab_messages.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

const std::string kWindowParts = "/api/super-tabs/t1/parts";
const std::string kWindowChanges = "/api/super-tabs/t1/changes";
const std::string kPage = "/api/super-tabs/t1/conversations/c1/messages";

json::object windowMessage(int64_t sequence, std::string author = "p2", std::string text = "") {
  json::object m{{"id", "m" + std::to_string(sequence)},
                 {"conversationId", "c1"},
                 {"text", text.empty() ? "text " + std::to_string(sequence) : text},
                 {"sequence", sequence},
                 {"author", {{"kind", "person"}, {"id", author}}},
                 {"source", {{"kind", "composer"}}}};
  return m;
}

json::object pageOf(std::vector<int64_t> sequences, std::optional<int64_t> next = std::nullopt) {
  json::array list;
  for (int64_t s : sequences) list.push_back(windowMessage(s));
  json::value cursor = next ? json::value(json::object{{"sequence", *next}, {"id", "m" + std::to_string(*next)}})
                            : json::value(nullptr);
  return {{"messages", list}, {"next", cursor}};
}

class MessagesTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  std::unique_ptr<SuperTabController> controller;

  void start(int64_t lastSequence = 3, json::object readMarks = {}) {
    json::object parts = partsDocument("t1", {"lead"}, "c0", 10, {{"p1", "owner"}, {"p2", "collaborator"}});
    parts["groups"].as_array().push_back(
        groupPart("c1", 1, {{"lastMessageSequence", lastSequence}, {"lastMainSequence", lastSequence}}));
    parts["derived"] = json::object{{"readMarks", readMarks}};
    swarm.answer(kWindowParts, parts);
    swarm.answer(kWindowChanges, json::object{{"cursor", "c1"}});
    SuperTabControllerHooks hooks;
    hooks.call = swarm.call();
    hooks.writeLocalState = [](std::string) { return readyVoid(); };
    controller = std::make_unique<SuperTabController>("t1", "p1", json::object{}, std::move(hooks), loop);
    controller->start();
    loop.runUntilIdle();
  }
  SuperTabMessages& messages() { return controller->messages(); }
  void load(bool older = false) {
    auto f = messages().loadMessages("c1", older);
    loop.runUntilIdle();
    ASSERT_TRUE(f.isComplete());
  }
  std::vector<int64_t> sequences() {
    std::vector<int64_t> out;
    for (const auto& m : messages().messages("c1")) out.push_back(m.sequence);
    return out;
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& c : swarm.calls) {
      if (c.path.rfind(kPage, 0) == 0) out.push_back(c.path.substr(kPage.size()));
    }
    return out;
  }
};

TEST_F(MessagesTest, NewestPageThenCatchUpsThenOlderPages) {
  start();
  swarm.answer(kPage, pageOf({2, 3}, 2));
  load();
  EXPECT_EQ(sequences(), (std::vector<int64_t>{2, 3}));
  EXPECT_TRUE(messages().hasOlder("c1"));
  swarm.answer(kPage + "?after=3", pageOf({4}));
  load();
  EXPECT_EQ(sequences(), (std::vector<int64_t>{2, 3, 4}));
  swarm.answer(kPage + "?before=2", pageOf({1}));
  load(true);
  EXPECT_EQ(sequences(), (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_FALSE(messages().hasOlder("c1"));
  // No older page is asked for once none is left.
  load(true);
  EXPECT_EQ(paths(), (std::vector<std::string>{"", "?after=3", "?before=2&beforeId=m2"}));
}

TEST_F(MessagesTest, MergesByIdAndJoinsReads) {
  start();
  Completer<json::value> answer;
  swarm.on(kPage, [&] { return answer.future(); });
  auto a = messages().loadMessages("c1");
  auto b = messages().loadMessages("c1");
  EXPECT_EQ(paths().size(), 1u);
  json::object page = pageOf({1, 2});
  answer.complete(page);
  loop.runUntilIdle();
  EXPECT_TRUE(a.isComplete() && b.isComplete());
  json::object edited = pageOf({2, 3});
  edited["messages"].as_array()[0].as_object()["text"] = "edited";
  swarm.replies.clear();
  swarm.answer(kPage, edited);
  load();
  auto list = messages().messages("c1");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].text, "edited");
}

TEST_F(MessagesTest, CatchUpWithMorePagesReplacesWithTheNewestPage) {
  start();
  swarm.answer(kPage, pageOf({1, 2}));
  load();
  swarm.answer(kPage + "?after=2", pageOf({3, 4}, 3));
  swarm.replies[kPage].clear();
  swarm.answer(kPage, pageOf({9, 10}, 9));
  load();
  EXPECT_EQ(sequences(), (std::vector<int64_t>{9, 10}));
  // While the user reads back, the page is taken in instead.
  messages().readingBack("c1", true);
  swarm.answer(kPage + "?after=10", pageOf({11}, 11));
  load();
  EXPECT_EQ(sequences(), (std::vector<int64_t>{9, 10, 11}));
}

TEST_F(MessagesTest, ReadingBackHoldsAfterThreeNewerPagesUntilShowLatest) {
  start(20);
  swarm.answer(kPage, pageOf({1, 2}));
  load();
  messages().readingBack("c1", true);
  for (int64_t s = 3; s <= 5; ++s) {
    swarm.answer(kPage + "?after=" + std::to_string(s - 1), pageOf({s}, s));
    load();
  }
  EXPECT_EQ(sequences(), (std::vector<int64_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(messages().hasNewer("c1"));
  // Holding: the page ending at the last loaded message is read again; a
  // message it no longer holds is gone, nothing newer is added.
  swarm.answer(kPage + "?before=6", pageOf({2, 3, 5}, 2));
  load();
  EXPECT_EQ(sequences(), (std::vector<int64_t>{1, 2, 3, 5}));
  EXPECT_TRUE(messages().hasNewer("c1"));
  swarm.replies[kPage].clear();
  swarm.answer(kPage, pageOf({18, 19, 20}, 18));
  auto latest = messages().showLatest("c1");
  loop.runUntilIdle();
  ASSERT_TRUE(latest.isComplete());
  EXPECT_EQ(sequences(), (std::vector<int64_t>{18, 19, 20}));
  EXPECT_FALSE(messages().hasNewer("c1"));
  EXPECT_EQ(paths().back(), "");
}

TEST_F(MessagesTest, MovedReactionsReadAgainAndDropDeletedMessages) {
  start(6);
  json::object first = pageOf({3, 4, 5}, 3);
  first["reactionSeq"] = 1;
  swarm.answer(kPage, first);
  load();
  // Reactions moved, nothing new: the page ending at the last message is
  // read again, and 4 (deleted meanwhile) leaves.
  json::object quiet = pageOf({});
  quiet["reactionSeq"] = 2;
  swarm.answer(kPage + "?after=5", quiet);
  swarm.answer(kPage + "?before=6", pageOf({3, 5}, 3));
  load();
  EXPECT_EQ(paths(), (std::vector<std::string>{"", "?after=5", "?before=6"}));
  EXPECT_EQ(sequences(), (std::vector<int64_t>{3, 5}));
  // Moved and new: the newest page decides; a message older than its
  // oldest stays because that page has more before it.
  json::object news = pageOf({6});
  news["reactionSeq"] = 3;
  swarm.replies[kPage + "?after=5"].clear();
  swarm.answer(kPage + "?after=5", news);
  swarm.replies[kPage].clear();
  swarm.answer(kPage, pageOf({5, 6}, 5));
  load();
  EXPECT_EQ(sequences(), (std::vector<int64_t>{3, 5, 6}));
}

TEST_F(MessagesTest, AReadChecksTheReceiptOfTheLatestOwnMessage) {
  auto withDelivery = [](const std::string& status) {
    json::object own = windowMessage(1, "p1");
    own["deliveries"] = json::array{json::object{{"agentId", "a1"}, {"status", status}}};
    return own;
  };
  start();
  swarm.answer(kPage, json::object{{"messages", json::array{withDelivery("queued")}}, {"next", nullptr}});
  load();
  // A catch-up without the own message asks for it alone.
  swarm.answer(kPage + "?after=1", pageOf({2}));
  swarm.answer(kPage + "?messageId=m1", json::object{{"messages", json::array{withDelivery("delivered")}}});
  load();
  EXPECT_EQ(paths().back(), "?messageId=m1");
  ASSERT_EQ(messages().messages("c1").size(), 2u);
  EXPECT_EQ(messages().messages("c1")[0].deliveries[0].at("status"), "delivered");

  // Two messages for one receipt fail the read and change nothing.
  swarm.replies[kPage + "?messageId=m1"].clear();
  swarm.answer(kPage + "?messageId=m1", json::object{{"messages", json::array{withDelivery("answered"), windowMessage(2)}}});
  swarm.answer(kPage + "?after=2", pageOf({3}));
  load();
  EXPECT_EQ(controller->errorText(), "Could not refresh this conversation. Try again.");
  EXPECT_EQ(sequences(), (std::vector<int64_t>{1, 2}));
}

TEST_F(MessagesTest, KeepsTheNewest500WhileFollowingTheEnd) {
  start(600);
  std::vector<int64_t> all;
  for (int64_t s = 1; s <= 600; ++s) all.push_back(s);
  swarm.answer(kPage, pageOf(all));
  load();
  auto list = messages().messages("c1");
  ASSERT_EQ(list.size(), SuperTabMessages::kKept);
  EXPECT_EQ(list.front().sequence, 101);
  // The cut leaves an older page that starts at the first kept message.
  EXPECT_TRUE(messages().hasOlder("c1"));
}

TEST_F(MessagesTest, TrimmingKeepsTheKeptFromMessage) {
  start(600);
  std::vector<int64_t> all;
  for (int64_t s = 1; s <= 600; ++s) all.push_back(s);
  swarm.answer(kPage, pageOf(all));
  controller->editLocalState().readAt.clear();
  messages().keepFrom("c1", SuperTabMessage::fromJson(windowMessage(50)));
  load();
  auto list = messages().messages("c1");
  ASSERT_EQ(list.size(), 551u);
  EXPECT_EQ(list.front().sequence, 50);
}

TEST_F(MessagesTest, AnswersOfAnotherConversationFailTheRead) {
  start();
  json::object page = pageOf({1});
  page["messages"].as_array()[0].as_object()["conversationId"] = "c2";
  swarm.answer(kPage, page);
  load();
  EXPECT_EQ(messages().loaded("c1"), nullptr);
  // A format failure is a failure without a code.
  EXPECT_EQ(controller->errorText(), "Could not refresh this conversation. Try again.");
}

TEST_F(MessagesTest, AForbiddenReadForgetsTheConversationAndReadsTheState) {
  start();
  swarm.answer(kPage, pageOf({1}));
  load();
  swarm.replies.erase(kPage);
  swarm.fail(kPage, SuperTabFailure("FORBIDDEN", "No access.", 403));
  size_t before = swarm.calls.size();
  load();
  EXPECT_EQ(messages().loaded("c1"), nullptr);
  EXPECT_EQ(controller->errorText(), std::nullopt);  // the state read that followed succeeded
  EXPECT_EQ(swarm.calls.at(before + 1).path.rfind(kWindowChanges, 0), 0u);
  EXPECT_FALSE(controller->takenAway());
}

TEST_F(MessagesTest, ReadMarksOnlyRiseAndCountOthersMessages) {
  start(4, {{"c1", 1}});
  json::object page = pageOf({1, 2, 3, 4});
  page["messages"].as_array()[2].as_object()["author"] = json::object{{"kind", "person"}, {"id", "p1"}};
  swarm.answer(kPage, page);
  swarm.answer("/api/super-tabs/t1/conversations/c1/read", json::object{});
  load();
  EXPECT_EQ(messages().readMark("c1"), 1);
  EXPECT_TRUE(messages().unread("c1"));
  EXPECT_EQ(messages().unreadCount("c1"), 2);  // 2 and 4; 3 is the person's own
  messages().markRead("c1", false, 3);
  loop.runUntilIdle();
  EXPECT_EQ(messages().readMark("c1"), 3);
  EXPECT_EQ(messages().unreadCount("c1"), 1);
  messages().markRead("c1", false, 2);  // never lowers
  EXPECT_EQ(messages().readMark("c1"), 3);
  messages().markRead("c1");
  loop.runUntilIdle();
  EXPECT_EQ(messages().readMark("c1"), 4);
  EXPECT_FALSE(messages().unread("c1"));
  std::vector<int64_t> posted;
  for (const auto& c : swarm.calls) {
    if (c.path.ends_with("/read")) posted.push_back(c.body->at("sequence").as_int64());
  }
  EXPECT_EQ(posted, (std::vector<int64_t>{3, 4}));
}

TEST_F(MessagesTest, UnreadCountsWithoutLoadedMessagesAreAtLeastOne) {
  start(7, {{"c1", 2}});
  EXPECT_TRUE(messages().unread("c1"));
  EXPECT_EQ(messages().unreadCount("c1"), 1);
  EXPECT_FALSE(messages().unread("lead"));
}

TEST_F(MessagesTest, MarkUnreadLowersTheMarkAndAFailureRestoresIt) {
  start(4, {{"c1", 4}});
  swarm.answer(kPage, pageOf({1, 2, 3, 4}));
  load();
  controller->editLocalState().selectedId = "c1";
  auto third = messages().messages("c1")[2];
  swarm.answer("/api/super-tabs/t1/conversations/c1/unread", json::object{{"sequence", 2}});
  auto done = messages().markUnread("c1", third);
  EXPECT_EQ(messages().readMark("c1"), 2);
  loop.runUntilIdle();
  EXPECT_TRUE(done.value());
  EXPECT_EQ(messages().readMark("c1"), 2);
  EXPECT_TRUE(messages().keptUnread("c1"));
  // Kept unread: only an explicit mark reads it again.
  messages().markRead("c1");
  EXPECT_EQ(messages().readMark("c1"), 2);

  swarm.replies.erase("/api/super-tabs/t1/conversations/c1/unread");
  swarm.fail("/api/super-tabs/t1/conversations/c1/unread", SuperTabFailure("DOWN", "Later.", 503));
  auto second = messages().messages("c1")[1];
  auto failed = messages().markUnread("c1", second);
  EXPECT_EQ(messages().readMark("c1"), 1);
  loop.runUntilIdle();
  EXPECT_FALSE(failed.value());
  EXPECT_EQ(messages().readMark("c1"), 2);
  EXPECT_FALSE(messages().keptUnread("c1"));
}

class MarkAllTest : public MessagesTest {
 protected:
  std::vector<int64_t> posted() {
    std::vector<int64_t> out;
    for (const auto& c : swarm.calls) {
      if (c.path == "/api/super-tabs/t1/conversations/c1/read") out.push_back(c.body->at("sequence").as_int64());
    }
    return out;
  }
  void begin(int64_t lastSequence = 3) {
    start(lastSequence);
    swarm.answer("/api/super-tabs/t1/conversations/c1/read", json::object{});
  }
};

TEST_F(MarkAllTest, PostsAfterTheUndoWindow) {
  begin();
  auto marked = messages().markAllRead();
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->count(), 1);
  EXPECT_EQ(messages().readMark("c1"), 3);
  EXPECT_FALSE(messages().unread("c1"));
  loop.advance(5s);
  EXPECT_TRUE(posted().empty());
  loop.advance(1s);
  EXPECT_EQ(posted(), (std::vector<int64_t>{3}));
  EXPECT_TRUE(marked->done());
  EXPECT_FALSE(messages().pendingMarkAll());
  // Nothing unread is left.
  EXPECT_FALSE(messages().markAllRead());
}

TEST_F(MarkAllTest, UndoRestoresTheMarksAndPostsNothing) {
  begin();
  controller->editLocalState().readAt["c1"] = 1;
  auto marked = messages().markAllRead();
  ASSERT_TRUE(marked);
  marked->undo();
  EXPECT_EQ(messages().readMark("c1"), 1);
  loop.advance(10s);
  EXPECT_TRUE(posted().empty());
  // Without an earlier local mark, none is left after the undo.
  controller->editLocalState().readAt.erase("c1");
  auto again = messages().markAllRead();
  again->undo();
  EXPECT_EQ(controller->localState().readAt.count("c1"), 0u);
}

TEST_F(MarkAllTest, AFlushOrASecondMarkAllPostsThePendingOne) {
  begin();
  messages().markAllRead();
  controller->flush().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(posted(), (std::vector<int64_t>{3}));
  controller->editLocalState().readAt.erase("c1");
  auto second = messages().markAllRead();
  ASSERT_TRUE(second);
  controller->dispose();
  loop.runUntilIdle();
  EXPECT_TRUE(second->done());
}

TEST_F(MarkAllTest, TakingTheSwarmAwayDropsIt) {
  begin();
  auto marked = messages().markAllRead();
  controller->revokeAccess(false);
  loop.advance(10s);
  EXPECT_TRUE(marked->done());
  EXPECT_TRUE(posted().empty());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST_F(MessagesTest, QuotesAreFetchedOnceAndRetriedTwice) {
  const std::string kQuote = kPage + "?messageId=m7";
  struct Case {
    const char* name;
    std::function<void(ScriptedSwarm&)> script;
    bool known;         // the quote is settled
    bool found;         // and the message is there
    size_t fetches;     // after 10 s
    bool gaveUp;
  };
  json::object seven = windowMessage(7);
  json::object hidden = windowMessage(7);
  hidden["source"] = json::object{{"kind", "update-request"}};
  json::object other = windowMessage(8);
  const Case cases[] = {
      {"found", [&](ScriptedSwarm& s) { s.answer(kQuote, pageOf({7})); }, true, true, 1, false},
      {"not listed", [&](ScriptedSwarm& s) { s.answer(kQuote, json::object{{"messages", json::array{hidden}}}); },
       true, false, 1, false},
      {"none", [&](ScriptedSwarm& s) { s.answer(kQuote, json::object{{"messages", json::array()}}); }, true, false, 1,
       false},
      {"gone", [&](ScriptedSwarm& s) { s.fail(kQuote, SuperTabFailure("NOT_FOUND", "Gone.", 404)); }, true, false, 1,
       false},
      {"another message", [&](ScriptedSwarm& s) { s.answer(kQuote, json::object{{"messages", json::array{other}}}); },
       false, false, 1, false},
      {"two messages",
       [&](ScriptedSwarm& s) { s.answer(kQuote, json::object{{"messages", json::array{seven, seven}}}); }, false,
       false, 1, false},
      {"down", [&](ScriptedSwarm& s) { s.fail(kQuote, SuperTabFailure("DOWN", "Down.", 503)); }, false, false, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    swarm = ScriptedSwarm();
    start(10);
    c.script(swarm);
    EXPECT_FALSE(messages().quoted("c1", "m7"));
    EXPECT_FALSE(messages().quoted("c1", "m7"));  // asking again starts nothing more
    loop.runUntilIdle();
    auto fetches = [&] {
      size_t n = 0;
      for (const auto& p : swarm.paths()) n += p == kQuote;
      return n;
    };
    EXPECT_EQ(fetches(), 1u);
    loop.advance(2999ms);
    EXPECT_EQ(fetches(), 1u);
    loop.advance(10s);  // retries after 3 s and then 6 s
    EXPECT_EQ(fetches(), c.fetches);
    auto got = messages().quoted("c1", "m7");
    EXPECT_EQ(got.has_value(), c.known);
    if (got) {
      EXPECT_EQ(got->has_value(), c.found);
    }
    EXPECT_EQ(messages().quoteGaveUp("c1", "m7"), c.gaveUp);
    controller->dispose();
  }
}

}  // namespace
}  // namespace corvane
