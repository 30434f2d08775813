#include "app/e2ee/replay_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/core/wire_counter.h"

namespace corvane {
namespace {

TEST(ReplayWindow, AllowsAfterCommits) {
  struct Case {
    const char* name;
    std::vector<int64_t> commits;
    int64_t probe;
    bool allowed;
  };
  const Case cases[] = {
      {"fresh, 5000", {}, 5000, true},
      {"fresh, 0", {}, 0, true},
      {"fresh, max", {}, kMaxWireCounter, true},
      {"fresh, -1", {}, -1, false},
      {"fresh, 2^53", {}, kMaxWireCounter + 1, false},
      {"too old", {5000}, 904, false},
      {"oldest in window", {5000}, 905, true},
      {"duplicate highest", {5000}, 5000, false},
      {"below highest", {5000}, 4999, true},
      {"duplicate in order", {0, 1, 2}, 1, false},
      {"next in order", {0, 1, 2}, 3, true},
      {"out of order gap", {0, 2}, 1, true},
      {"out of order duplicate", {0, 2, 1}, 1, false},
      {"old duplicate in window", {100, 5000}, 100, false},
      {"forgotten after jump", {100, 5000}, 99, false},
      {"far ahead", {10}, 10 + 100000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayWindow w;
    for (int64_t n : c.commits) {
      ASSERT_TRUE(w.allows(n));
      w.commit(n);
    }
    EXPECT_EQ(w.allows(c.probe), c.allowed);
  }
}

TEST(ReplayWindow, FloorAndSeenFollowHighest) {
  ReplayWindow w;
  w.commit(10);
  w.commit(20000);
  EXPECT_EQ(w.seen(), std::vector<int64_t>{20000});
  EXPECT_EQ(w.floor(), 15904);
  EXPECT_EQ(w.highest(), 20000);

  // A step smaller than the window keeps the counters still above the floor.
  ReplayWindow s;
  for (int64_t n : {1, 3, 4000, 4100}) s.commit(n);
  EXPECT_EQ(s.floor(), 4);
  EXPECT_EQ(s.seen(), (std::vector<int64_t>{4000, 4100}));
  EXPECT_FALSE(s.allows(4000));
  EXPECT_TRUE(s.allows(5));
  EXPECT_FALSE(s.allows(4));
}

TEST(ReplayWindow, SlotsOfForgottenCountersAreFree) {
  // 4096 apart share a slot: the newer counter must not look seen.
  ReplayWindow w;
  w.commit(1);
  w.commit(4097);
  w.commit(4098);
  EXPECT_FALSE(w.allows(4097));
  EXPECT_TRUE(w.allows(4096));
  EXPECT_TRUE(w.allows(8192));
  w.commit(8193);  // slot of 4097 is reused by 8193
  EXPECT_FALSE(w.allows(8193));
  EXPECT_FALSE(w.allows(4097));
  EXPECT_TRUE(w.allows(8192));
}

}  // namespace
}  // namespace corvane
