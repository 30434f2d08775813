#include "app/state/pane_attach.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(PaneAttachTest, IntentOfAPendingPane) {
  using I = AttachIntent;
  struct Case {
    bool onActiveTab;
    I call;
    bool claim;
    bool noTakeover;
    std::optional<I> intent;
  };
  const Case cases[] = {
      {true, I::person, false, false, I::person},       {true, I::automatic, true, false, I::person},
      {true, I::automatic, false, true, I::automatic},  {true, I::automatic, false, false, std::nullopt},
      {false, I::person, false, true, I::automatic},    {false, I::person, true, false, std::nullopt},
      {false, I::automatic, true, true, I::automatic},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paneAttachIntent(c.onActiveTab, c.call, c.claim, c.noTakeover), c.intent)
        << c.onActiveTab << static_cast<int>(c.call) << c.claim << c.noTakeover;
  }
}

TEST(PaneAttachTest, RetryDelays) {
  const int seconds[] = {1, 2, 4, 8, 16, 30, 30, 30};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(paneRetryDelay(i), std::chrono::seconds(seconds[i])) << i;
}

TEST(PaneAttachTest, RetriesRunForeverOnTheFakeClock) {
  FakeLoop loop;
  PaneRetries retries;
  bool failing = true;
  bool controlling = false;
  std::vector<std::pair<int64_t, int>> fired;  // seconds since start, attempt
  const MonoTime start = loop.clock().now();
  retries.wanted = [&](int) { return failing; };
  auto reschedule = [&] { retries.schedule({7}, [&](int) { return controlling; }); };
  retries.retry = [&](int, int attempt) {
    fired.emplace_back(std::chrono::duration_cast<std::chrono::seconds>(loop.clock().now() - start).count(), attempt);
    reschedule();  // the reopen changes the session's phase
  };
  reschedule();
  loop.advance(150s);
  const std::vector<std::pair<int64_t, int>> expected = {{1, 1}, {3, 2}, {7, 3}, {15, 4}, {31, 5}, {61, 6}, {91, 7}, {121, 8}};
  ASSERT_GE(fired.size(), expected.size());
  const std::vector<std::pair<int64_t, int>> first(fired.begin(), fired.begin() + 8);
  EXPECT_EQ(first, expected);
  // Control resets the count: the next failure waits 1 s again.
  failing = false;
  controlling = true;
  reschedule();
  EXPECT_FALSE(retries.waiting(7));
  EXPECT_EQ(retries.attempts(7), 0);
  fired.clear();
  failing = true;
  controlling = false;
  const MonoTime again = loop.clock().now();
  reschedule();
  loop.advance(1s);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].second, 1);
  EXPECT_EQ(loop.clock().now() - again, 1s);
  // A pane that went is forgotten.
  retries.schedule({}, [](int) { return false; });
  EXPECT_FALSE(retries.waiting(7));
  EXPECT_EQ(retries.attempts(7), 0);
}

TEST(PaneAttachTest, ARetryNoLongerWantedWhenItFiresDoesNothing) {
  FakeLoop loop;
  PaneRetries retries;
  bool want = true;
  int calls = 0;
  retries.wanted = [&](int) { return want; };
  retries.retry = [&](int, int) { ++calls; };
  retries.schedule({1}, [](int) { return false; });
  want = false;
  loop.advance(2s);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(retries.waiting(1));
}

}  // namespace
}  // namespace corvane
