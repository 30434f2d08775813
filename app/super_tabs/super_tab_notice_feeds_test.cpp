#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_mentions.h"
#include "app/super_tabs/super_tab_notices.h"
#include "app/super_tabs/super_tab_reminders.h"
#include "app/super_tabs/super_tab_reply_notices.h"
#include "app/super_tabs/super_tab_steps_merge.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "app/super_tabs/super_tab_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

const std::string kBase = "/api/super-tabs/t1";

json::object mention(const std::string& id, const std::string& thread = "") {
  json::object m{{"id", id}, {"conversationId", "c1"}, {"messageId", "m-" + id}, {"leadName", "Lee"},
                 {"projectName", "App"}, {"conversationTitle", "Fix"}, {"text", "look"}};
  if (!thread.empty()) m["threadId"] = thread;
  return m;
}

json::object mentionsAnswer(std::initializer_list<json::object> items) {
  json::array list;
  for (const auto& m : items) list.push_back(m);
  return {{"mentions", list}};
}

class FeedTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  std::unique_ptr<SuperTabController> controller;
  int cursor = 1;

  void open(json::object derived) {
    json::object doc = partsDocument("t1", {"lead", "c1"});
    doc["derived"] = std::move(derived);
    swarm.answer(kBase + "/parts", doc);
    swarm.answer(kBase + "/changes", json::object{{"cursor", "c1"}});
    SuperTabControllerHooks hooks;
    hooks.call = swarm.call();
    controller = std::make_unique<SuperTabController>("t1", "p1", json::object{}, std::move(hooks), loop);
    controller->start();
    loop.runUntilIdle();
  }
  // The next change read brings `derived`.
  void change(json::object derived) {
    swarm.replies.erase(kBase + "/changes");
    swarm.answer(kBase + "/changes",
                 json::object{{"cursor", "c" + std::to_string(++cursor)}, {"derived", std::move(derived)}});
    loop.advance(3s);
    swarm.replies.erase(kBase + "/changes");
    swarm.answer(kBase + "/changes", json::object{{"cursor", "c" + std::to_string(cursor)}});
  }
  size_t callsTo(const std::string& prefix) {
    size_t n = 0;
    for (const auto& p : swarm.paths()) n += p.rfind(prefix, 0) == 0;
    return n;
  }
  void setAnswer(const std::string& path, json::value data) {
    swarm.replies.erase(path);
    swarm.answer(path, std::move(data));
  }
};

TEST_F(FeedTest, MentionsFirstReadRecordsThenAnnouncesNewOnes) {
  setAnswer(kBase + "/mentions?state=waiting", mentionsAnswer({mention("a"), mention("b")}));
  setAnswer(kBase + "/mentions?state=earlier", mentionsAnswer({}));
  open({{"mentionsWaiting", 2}, {"mentionsDigest", "d1"}});
  auto& feed = SuperTabMentions::of(*controller);
  EXPECT_EQ(&feed, &SuperTabMentions::of(*controller));
  std::vector<std::string> announced;
  feed.onMention = [&](const SuperTabMention& m) { announced.push_back(m.id); };
  loop.runUntilIdle();
  EXPECT_EQ(feed.waiting().size(), 2u);
  EXPECT_EQ(callsTo(kBase + "/mentions?state=earlier"), 1u);
  EXPECT_TRUE(announced.empty());

  setAnswer(kBase + "/mentions?state=waiting", mentionsAnswer({mention("c"), mention("a"), mention("b")}));
  change({{"mentionsWaiting", 3}, {"mentionsDigest", "d2"}});
  EXPECT_EQ(announced, std::vector<std::string>{"c"});
  change({{"mentionsWaiting", 3}, {"mentionsDigest", "d3"}});
  EXPECT_EQ(announced, std::vector<std::string>{"c"});
}

TEST_F(FeedTest, MentionsOfAQuietSwarmAnnounceTheFirstOne) {
  open({{"mentionsWaiting", 0}, {"mentionsDigest", "d0"}});
  auto& feed = SuperTabMentions::of(*controller);
  std::vector<std::string> announced;
  feed.onMention = [&](const SuperTabMention& m) { announced.push_back(m.id); };
  loop.runUntilIdle();
  EXPECT_EQ(callsTo(kBase + "/mentions"), 0u);
  ASSERT_TRUE(feed.announced());
  setAnswer(kBase + "/mentions?state=waiting", mentionsAnswer({mention("x"), mention("y")}));
  setAnswer(kBase + "/mentions?state=earlier", mentionsAnswer({}));
  change({{"mentionsWaiting", 2}, {"mentionsDigest", "d1"}});
  // Announced from the last of the list to the first.
  EXPECT_EQ(announced, (std::vector<std::string>{"y", "x"}));
}

TEST_F(FeedTest, MentionsDifferingOnlyInThreadDoNotNotify) {
  setAnswer(kBase + "/mentions?state=waiting", mentionsAnswer({mention("a")}));
  setAnswer(kBase + "/mentions?state=earlier", mentionsAnswer({}));
  open({{"mentionsWaiting", 1}, {"mentionsDigest", "d1"}});
  auto& feed = SuperTabMentions::of(*controller);
  loop.runUntilIdle();
  int told = 0;
  feed.addListener([&] { ++told; });
  setAnswer(kBase + "/mentions?state=waiting", mentionsAnswer({mention("a", "t9")}));
  change({{"mentionsWaiting", 1}, {"mentionsDigest", "d2"}});
  EXPECT_EQ(told, 0);
  EXPECT_EQ(feed.waiting().front().threadId, "t9");
}

TEST_F(FeedTest, MentionsFailureKeepsListsAndSaysSo) {
  setAnswer(kBase + "/mentions?state=waiting", mentionsAnswer({mention("a")}));
  setAnswer(kBase + "/mentions?state=earlier", mentionsAnswer({}));
  open({{"mentionsWaiting", 1}, {"mentionsDigest", "d1"}});
  auto& feed = SuperTabMentions::of(*controller);
  loop.runUntilIdle();
  swarm.replies.erase(kBase + "/mentions?state=earlier");
  swarm.fail(kBase + "/mentions?state=earlier", SuperTabFailure("NETWORK", "down", 0));
  change({{"mentionsWaiting", 2}, {"mentionsDigest", "d2"}});
  EXPECT_EQ(feed.error(), SuperTabMentions::kReadFailed);
  EXPECT_EQ(feed.waiting().size(), 1u);
  // A 404 list reads as empty, and a good read clears the error.
  swarm.replies.erase(kBase + "/mentions?state=earlier");
  swarm.fail(kBase + "/mentions?state=earlier", SuperTabFailure("NOT_FOUND", "gone", 404));
  change({{"mentionsWaiting", 2}, {"mentionsDigest", "d3"}});
  EXPECT_EQ(feed.error(), std::nullopt);
}

TEST_F(FeedTest, WaitingNowAnswersFromAFreshRead) {
  setAnswer(kBase + "/mentions?state=waiting", mentionsAnswer({mention("a")}));
  setAnswer(kBase + "/mentions?state=earlier", mentionsAnswer({}));
  open({{"mentionsWaiting", 1}, {"mentionsDigest", "d1"}});
  auto& feed = SuperTabMentions::of(*controller);
  loop.runUntilIdle();
  auto still = feed.waitingNow("a");
  loop.runUntilIdle();
  EXPECT_TRUE(still.value());
  setAnswer(kBase + "/mentions?state=waiting", mentionsAnswer({}));
  auto resolved = feed.waitingNow("a");
  loop.runUntilIdle();
  EXPECT_FALSE(resolved.value());
  EXPECT_EQ(feed.waiting().size(), 1u);  // left alone
  swarm.replies.erase(kBase + "/mentions?state=waiting");
  swarm.fail(kBase + "/mentions?state=waiting", SuperTabFailure("NETWORK", "down", 0));
  auto failed = feed.waitingNow("a");
  loop.runUntilIdle();
  EXPECT_FALSE(failed.value());
}

json::object reminder(const std::string& id, const std::string& dueAt) {
  return {{"id", id}, {"conversationId", "c1"}, {"messageId", "m1"}, {"dueAt", dueAt}, {"text", "call back"},
          {"author", {{"name", "Ann"}}}};
}

std::string isoAt(WallTime t) { return superTabReminderTime(t); }

TEST_F(FeedTest, RemindersAnnounceOnlyWhatCameDueSinceTheFeedBegan) {
  WallTime start = loop.clock().wallNow();
  setAnswer(kBase + "/reminders",
            json::object{{"due", json::array{reminder("r1", isoAt(start - 1h))}},
                         {"next", isoAt(start + 10min)}});
  open({{"remindersDigest", "r1"}});
  auto& feed = SuperTabReminders::of(*controller);
  std::vector<std::string> announced;
  feed.onDue = [&](const SuperTabReminder& r) { announced.push_back(r.key()); };
  loop.runUntilIdle();
  EXPECT_EQ(feed.due().size(), 1u);
  EXPECT_TRUE(announced.empty());
  size_t reads = callsTo(kBase + "/reminders");
  // The same reminder moved to the next due time: read 10 min and 1 s later.
  setAnswer(kBase + "/reminders", json::object{{"due", json::array{reminder("r1", isoAt(start + 10min))}}});
  loop.advance(10min);
  EXPECT_EQ(callsTo(kBase + "/reminders"), reads);
  loop.advance(1s);
  EXPECT_EQ(callsTo(kBase + "/reminders"), reads + 1);
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0], "r1@" + isoAt(start + 10min));
}

TEST_F(FeedTest, RemindersRetryWithBackOff) {
  swarm.fail(kBase + "/reminders", SuperTabFailure("NETWORK", "down", 0));
  open({{"remindersDigest", "r1"}});
  auto& feed = SuperTabReminders::of(*controller);
  int told = 0;
  feed.addListener([&] { ++told; });
  loop.runUntilIdle();
  EXPECT_EQ(callsTo(kBase + "/reminders"), 1u);
  EXPECT_EQ(told, 0);
  struct Step {
    Duration wait;
    size_t reads;
    int told;
  } steps[] = {{4s, 1, 0}, {1s, 2, 1}, {14s, 2, 1}, {1s, 3, 2}, {30s, 4, 3}};
  for (const auto& s : steps) {
    loop.advance(s.wait);
    EXPECT_EQ(callsTo(kBase + "/reminders"), s.reads);
    EXPECT_EQ(told, s.told);
  }
  setAnswer(kBase + "/reminders", json::object{{"due", json::array()}});
  loop.advance(60s);
  EXPECT_EQ(feed.failures(), 0);
}

TEST_F(FeedTest, RemindersSetAndOpen) {
  WallTime start = loop.clock().wallNow();
  setAnswer(kBase + "/reminders", json::object{{"due", json::array{reminder("r1", isoAt(start))}}});
  open({{"remindersDigest", "r1"}});
  auto& feed = SuperTabReminders::of(*controller);
  loop.runUntilIdle();
  ASSERT_EQ(feed.due().size(), 1u);
  swarm.fail(kBase + "/conversations/c1/messages/m1/reminder", SuperTabFailure("FORBIDDEN", "no", 403));
  auto opening = feed.open(feed.due().front());
  EXPECT_TRUE(feed.due().empty());  // gone at once
  loop.runUntilIdle();
  EXPECT_EQ(feed.due().size(), 1u);  // back with the next read
  EXPECT_TRUE(swarm.calls.back().path == kBase + "/reminders");
  auto message = SuperTabMessage::fromJson(obj(R"({"id":"m1","conversationId":"c1","text":"","sequence":1,"author":{}})"));
  auto refused = feed.set(message, start + 1h);
  loop.runUntilIdle();
  EXPECT_FALSE(refused.value());
  swarm.replies.erase(kBase + "/conversations/c1/messages/m1/reminder");
  swarm.answer(kBase + "/conversations/c1/messages/m1/reminder", nullptr);
  auto taken = feed.set(message, start + 1h);
  loop.runUntilIdle();
  EXPECT_TRUE(taken.value());
  auto posted = std::find_if(swarm.calls.rbegin(), swarm.calls.rend(),
                             [](const auto& c) { return c.path.ends_with("/reminder"); });
  EXPECT_EQ(posted->body->at("at").as_string(), isoAt(start + 1h));
  feed.dispose();
  feed.dispose();
}

json::object activityItem(const std::string& id, const std::string& kind = "reply", bool read = false,
                          const std::string& thread = "") {
  json::object item{{"id", id}, {"kind", kind}, {"read", read}, {"conversationId", "c1"}, {"messageId", "m-" + id},
                    {"actor", {{"name", "Bo"}}}, {"text", "done"}};
  if (!thread.empty()) item["threadId"] = thread;
  return item;
}

TEST_F(FeedTest, ReplyNoticesAnnounceNewUnreadRepliesOnTheSecondRead) {
  setAnswer(kBase + "/activity", json::object{{"items", json::array{activityItem("old")}}});
  open({{"activityDigest", "a1"}});
  auto& feed = SuperTabReplyNotices::of(*controller);
  std::vector<std::string> announced;
  feed.onReply = [&](const SuperTabReplyRow& row) { announced.push_back(row.id); };
  loop.runUntilIdle();
  EXPECT_TRUE(announced.empty());
  setAnswer(kBase + "/activity",
            json::object{{"items", json::array{activityItem("n1"), activityItem("r", "reply", true),
                                               activityItem("k", "mention"), activityItem("n2"), activityItem("old")}}});
  change({{"activityDigest", "a2"}});
  EXPECT_EQ(announced, (std::vector<std::string>{"n2", "n1"}));
  // A 404 stops the feed for good.
  swarm.replies.erase(kBase + "/activity");
  swarm.fail(kBase + "/activity", SuperTabFailure("NOT_FOUND", "none", 404));
  change({{"activityDigest", "a3"}});
  EXPECT_TRUE(feed.stopped());
  size_t reads = callsTo(kBase + "/activity");
  change({{"activityDigest", "a4"}});
  EXPECT_EQ(callsTo(kBase + "/activity"), reads);
}

TEST_F(FeedTest, ReplyInTheShownThreadIsNotAnnouncedWhileInFront) {
  setAnswer(kBase + "/activity", json::object{{"items", json::array()}});
  open({{"activityDigest", "a1"}});
  controller->editLocalState().selectedId = "c1";
  auto& feed = SuperTabReplyNotices::of(*controller);
  std::optional<bool> resumed = true;
  feed.readingNow.threadShown = [] { return std::optional<std::string>("t1"); };
  feed.readingNow.appResumed = [&] { return resumed; };
  std::vector<std::string> announced;
  feed.onReply = [&](const SuperTabReplyRow& row) { announced.push_back(row.id); };
  loop.runUntilIdle();
  setAnswer(kBase + "/activity", json::object{{"items", json::array{activityItem("n1", "reply", false, "t1")}}});
  change({{"activityDigest", "a2"}});
  EXPECT_TRUE(announced.empty());
  resumed = false;
  setAnswer(kBase + "/activity", json::object{{"items", json::array{activityItem("n2", "reply", false, "t1"),
                                                                    activityItem("n1", "reply", false, "t1")}}});
  change({{"activityDigest", "a3"}});
  EXPECT_EQ(announced, std::vector<std::string>{"n2"});
}

TEST(SuperTabNoticesTest, MakersBuildTheirNotices) {
  std::vector<SuperTabNotice> posted;
  SuperTabPostNotice post = [&](const SuperTabNotice& n) { posted.push_back(n); };
  SuperTabReminder r{"r1", "c1", "", "m1", std::nullopt, "call", WallTime(std::chrono::milliseconds(1500))};
  superTabReminderNotice(post)("t1", r);
  SuperTabReplyRow row;
  row.id = "a1";
  row.conversationId = "c1";
  row.conversationTitle = "Fix";
  row.projectName = "App";
  row.messageId = "m1";
  row.text = "done";
  superTabReplyNotice(post)("t1", row);
  SuperTabConversation chat;
  chat.id = "c1";
  chat.title = "Fix";
  superTabChatNotice(post)("t1", chat, 41);
  superTabChatNotice(post)("t1", chat, 42);
  SuperTabMention m = SuperTabMention::fromJson(mention("x"));
  superTabMentionNotice(post)("t1", m);
  struct Want {
    const char* title;
    const char* body;
    const char* id;
    SuperTabNotice::Target target;
  } wants[] = {
      {"", "call", "corvane-reminder:t1:r1@1970-01-01T00:00:01.500Z", SuperTabNotice::Target::chat},
      {"Someone replied in a thread", "App · Fix: done", "corvane-reply:t1:a1", SuperTabNotice::Target::messageLink},
      {"Fix", "New messages", "corvane-chat:t1:c1:41", SuperTabNotice::Target::chat},
      {"Fix", "New messages", "corvane-chat:t1:c1:42", SuperTabNotice::Target::chat},
      {"Lee tagged you", "App · Fix: look", "corvane-mention:x", SuperTabNotice::Target::mention},
  };
  ASSERT_EQ(posted.size(), std::size(wants));
  for (size_t i = 0; i < posted.size(); ++i) {
    EXPECT_EQ(posted[i].title, wants[i].title) << i;
    EXPECT_EQ(posted[i].body, wants[i].body) << i;
    EXPECT_EQ(posted[i].id, wants[i].id) << i;
    EXPECT_EQ(posted[i].target, wants[i].target) << i;
  }
  EXPECT_EQ(posted[1].link, "corvane://swarm/t1/c1/m1");
  EXPECT_EQ(superTabReminderTime(WallTime(std::chrono::microseconds(1500250))), "1970-01-01T00:00:01.500250Z");
}

SuperTabMessage stepMessage(const std::string& id, std::optional<int> second) {
  std::string text = R"({"id":")" + id + R"(","conversationId":"c","text":"","sequence":1,"author":{})";
  if (second) text += R"(,"createdAt":"2026-01-01T00:00:0)" + std::to_string(*second) + R"(Z")";
  return SuperTabMessage::fromJson(obj(text + "}"));
}

std::vector<std::string> idsOf(const std::vector<SuperTabMessage>& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages) out.push_back(m.id);
  return out;
}

TEST(SuperTabStepsMergeTest, MergesByTimeThenIdAndKeepsTheResult) {
  std::vector<SuperTabMessage> task = {stepMessage("t2", 5), stepMessage("t1", 3)};
  EXPECT_EQ(idsOf(superTabMergeSteps(task, {})), (std::vector<std::string>{"t2", "t1"}));
  auto taskList = std::make_shared<const std::vector<SuperTabMessage>>(task);
  auto step = std::make_shared<const std::vector<SuperTabMessage>>(
      std::vector<SuperTabMessage>{stepMessage("s2", 3), stepMessage("s0", std::nullopt)});
  SuperTabStepsMerge merge;
  auto first = merge.of(taskList, {{"step", step}});
  EXPECT_EQ(idsOf(*first), (std::vector<std::string>{"s0", "s2", "t1", "t2"}));
  EXPECT_EQ(merge.of(taskList, {{"step", step}}), first);
  auto newer = std::make_shared<const std::vector<SuperTabMessage>>(*step);
  EXPECT_NE(merge.of(taskList, {{"step", newer}}), first);
}

}  // namespace
}  // namespace corvane
