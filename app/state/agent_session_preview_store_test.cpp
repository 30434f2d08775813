#include "app/state/agent_session_preview_store.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;

TEST(PreviewTextTest, CleansAndCaps) {
  struct Case {
    std::string in;
    std::size_t max;
    bool tail;
    std::optional<std::string> out;
  };
  std::vector<Case> cases = {
      {"", 5, false, std::nullopt},
      {"abcde", 5, false, "abcde"},
      {"abcdef", 5, false, "abcde…"},
      {"abcdef", 5, true, "…bcdef"},
      {"\x1b[31mred\x1b[0m", 10, false, "red"},
      {"\x1b[2J\x01\x7f  ", 10, false, std::nullopt},
      {"  a\tb\nc\rd\x1b  ", 10, false, "a\tb\ncd"},
      {"ab😀cd", 3, false, "ab…"},
  };
  for (const Case& c : cases) EXPECT_EQ(previewText(c.in, c.max, c.tail), c.out) << c.in;
  json::value number = 3;
  EXPECT_EQ(previewText(&number, 5), std::nullopt);
}

TEST(SessionPreviewTextsTest, DerivedTexts) {
  struct Case {
    const char* what;
    std::vector<std::string> requests;
    std::optional<std::string> lastResponse;
    std::optional<std::string> summary;
    std::vector<std::string> earlier;
    std::optional<std::string> earlierRequest;
    std::optional<std::string> contextResponse;
    std::optional<std::string> excerpt;
  };
  const std::string fourParagraphs = "One.\n\nTwo.\n \nThree.\n\n\nFour.";
  const std::string commitNote = "Committed the fix.\n\nTests pass.\n\nPushed to main.";
  std::vector<Case> cases = {
      {"nothing", {}, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt},
      {"ok with a full stop", {"Ok.", "Fix the form"}, std::nullopt, std::nullopt, {}, "Fix the form", std::nullopt,
       std::nullopt},
      {"acknowledgement, any case", {"COMMIT & PUSH!", "Fix it"}, std::nullopt, std::nullopt, {}, "Fix it",
       std::nullopt, std::nullopt},
      {"goes on after the ok", {"ok, now the tests", "Fix it"}, std::nullopt, std::nullopt, {}, std::nullopt,
       std::nullopt, std::nullopt},
      {"only one request", {"thanks"}, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt},
      {"last response first", {}, "Done", "Summary", {"Earlier"}, std::nullopt, "Done", "Done"},
      {"a whole summary of four paragraphs", {}, std::nullopt, fourParagraphs, {}, std::nullopt, fourParagraphs,
       fourParagraphs},
      {"a commit note with an earlier summary", {}, std::nullopt, commitNote, {"Fixed the login form"},
       std::nullopt, "Fixed the login form", "Tests pass.\n\nPushed to main."},
      {"a commit note alone", {}, std::nullopt, "  I\u2019ll push it now", {}, std::nullopt,
       "  I\u2019ll push it now", "  I\u2019ll push it now"},
      {"not a commit word", {}, std::nullopt, "Pushover fixed", {"Earlier"}, std::nullopt, "Pushover fixed",
       "Pushover fixed"},
      {"a last response that is a commit note", {}, "pushed", std::nullopt, {"Earlier"}, std::nullopt, "Earlier",
       "pushed"},
  };
  for (const Case& c : cases) {
    SessionPreview p;
    p.requests = c.requests;
    p.lastResponse = c.lastResponse;
    p.summary = c.summary;
    p.earlierResponses = c.earlier;
    EXPECT_EQ(p.earlierRequest(), c.earlierRequest) << c.what;
    EXPECT_EQ(p.contextResponse(), c.contextResponse) << c.what;
    EXPECT_EQ(p.responseExcerpt(), c.excerpt) << c.what;
  }
}

TEST(SessionPreviewTextsTest, SearchTextIsDistinctLowerCasedInOrder) {
  SessionPreview p;
  p.currentRequest = "Fix Ünïcode";
  p.requests = {"Fix Ünïcode", "Older"};
  p.liveResponse = "Reading FILES";
  p.summary = "Summary";
  p.earlierResponses = {"Summary", "Earlier"};
  p.activeTool = "Bash";
  EXPECT_EQ(p.searchText(), "fix ünïcode\nreading files\nsummary\nearlier\nbash");
}

class PreviewStoreTest : public ::testing::Test {
 protected:
  SessionPreviewKey key(int i) { return {"a" + std::to_string(i), "m", "s"}; }
  void SetUp() override {
    store.setFetch(
        [this](const SessionPreviewKey& k) {
          fetched.push_back(k);
          Completer<json::object> c;
          replies.emplace_back(k, c);
          return c.future();
        },
        [this](const SessionPreviewKey& k) { return !refused.contains(k.agentId); });
  }
  void TearDown() override { store.dispose(); }

  FakeLoop loop;
  SessionPreviewStore store;
  std::vector<SessionPreviewKey> fetched;
  std::vector<std::pair<SessionPreviewKey, Completer<json::object>>> replies;
  std::set<std::string> refused;
};

TEST_F(PreviewStoreTest, WarmsTwoAtATimeAndBoundsTheQueue) {
  std::vector<SessionPreviewKey> keys;
  for (int i = 0; i < 40; ++i) keys.push_back(key(i));
  store.warm(keys);
  EXPECT_EQ(fetched.size(), 2u);
  EXPECT_EQ(store.queued().size(), 30u);  // 32 considered, two in flight
  std::vector<SessionPreviewKey> more;
  for (int i = 100; i < 140; ++i) more.push_back(key(i));
  store.warm(more);
  EXPECT_EQ(store.queued().size(), 62u);
  store.warm({key(200), key(201), key(202)});
  EXPECT_EQ(store.queued().size(), 64u);
  EXPECT_EQ(store.queued().back(), key(201));
  store.warm({key(300)}, true);
  EXPECT_EQ(store.queued().front(), key(300));
  EXPECT_EQ(store.queued().size(), 64u);
  EXPECT_EQ(store.queued().back(), key(200));
}

TEST_F(PreviewStoreTest, AKeyIsNotFetchedAgainWithinAMinute) {
  store.warm({key(1)});
  replies[0].second.complete(json::object{{"asks", json::array{"first ask"}}});
  loop.runUntilIdle();
  loop.advance(std::chrono::seconds(59));
  store.warm({key(1)});
  EXPECT_EQ(fetched.size(), 1u);
  loop.advance(std::chrono::seconds(1));
  store.warm({key(1)});
  EXPECT_EQ(fetched.size(), 2u);
}

TEST_F(PreviewStoreTest, AFetchOverlappingLiveEventsKeepsTheLiveText) {
  store.warm({key(1)});
  store.ingest(key(1), "text_delta", json::object{{"content", "live"}}, false);
  replies[0].second.complete(json::object{{"asks", json::array{"old ask"}},
                                          {"events", json::array{json::object{{"kind", "summary"}, {"text", "old"}}}}});
  loop.runUntilIdle();
  const SessionPreview* p = store.read(key(1));
  EXPECT_EQ(p->liveResponse, "live");
  EXPECT_FALSE(p->summary);
  EXPECT_TRUE(p->requests.empty());
}

TEST_F(PreviewStoreTest, AReplyForAnotherAgentIsARefusal) {
  store.warm({key(1)});
  replies[0].second.complete(json::object{{"agentId", "other"}, {"asks", json::array{"x"}}});
  loop.runUntilIdle();
  EXPECT_TRUE(store.read(key(1))->unavailable);
  EXPECT_TRUE(store.read(key(1))->requests.empty());
}

TEST_F(PreviewStoreTest, IngestFollowsTheTurn) {
  auto k = key(1);
  store.ingest(k, "turn_started", json::object{{"userMessage", "fix the login"}}, false);
  store.ingest(k, "text_delta", json::object{{"content", "Work"}}, true);
  store.ingest(k, "text_delta", json::object{{"content", "ing"}}, true);
  store.ingest(k, "tool_start", json::object{{"tool", "grep"}}, true);
  store.ingest(k, "tool_end", json::object{{"tool", "sed"}}, true);
  const SessionPreview* p = store.read(k);
  EXPECT_EQ(p->activeTool, "grep");
  EXPECT_EQ(p->liveResponse, "Working");
  EXPECT_EQ(p->searchText(), "fix the login\nworking\ngrep");
  store.ingest(k, "turn_ended", json::object{{"aborted", true}}, true);
  EXPECT_EQ(p->lastResponse, "Working");
  EXPECT_EQ(p->searchText(), "fix the login\nworking");  // the cached text went with the change
  EXPECT_TRUE(p->aborted);
  EXPECT_EQ(p->requests, (std::vector<std::string>{"fix the login"}));
  store.ingest(k, "turn_ended", json::object{}, true);
  EXPECT_EQ(p->lastResponse, "Working");
}

TEST_F(PreviewStoreTest, ChangesAreCoalescedOver80Milliseconds) {
  int heard = 0;
  store.addListener([&] { ++heard; });
  for (int i = 0; i < 5; ++i) store.ingest(key(1), "user_message", json::object{{"content", "m"}}, false);
  loop.advance(std::chrono::milliseconds(79));
  EXPECT_EQ(heard, 0);
  loop.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(heard, 1);
  store.ingest(key(1), "thinking_delta", json::object{}, false);
  loop.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(heard, 1);
}

TEST_F(PreviewStoreTest, KeepsTheLast256AndDropsAgentsBySession) {
  for (int i = 0; i <= 256; ++i) store.ingest(key(i), "user_message", json::object{{"content", "m"}}, false);
  EXPECT_EQ(store.size(), 256u);
  EXPECT_EQ(store.read(key(0)), nullptr);
  store.ingest(key(1), "user_message", json::object{{"content", "again"}}, false);  // touched: kept
  store.ingest({"a1", "m", "other"}, "user_message", json::object{{"content", "m"}}, false);
  store.retainAgent("m", "a1", "s");
  EXPECT_EQ(store.read({"a1", "m", "other"}), nullptr);
  EXPECT_NE(store.read(key(1)), nullptr);
  store.removeAgent("m", "a1");
  EXPECT_EQ(store.read(key(1)), nullptr);
}

}  // namespace
}  // namespace corvane
