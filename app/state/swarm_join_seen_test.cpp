#include "app/state/swarm_join_seen.h"

#include <gtest/gtest.h>

#include "app/core/memory_store_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using Ids = std::vector<std::string>;

struct JoinSeenRig {
  FakeLoop loop;
  test_support::MemoryStore store;
  SwarmJoinSeen seen{store};

  Ids fresh(Ids listed, std::set<std::string> known = {}) {
    auto f = seen.fresh("u1", std::move(listed), std::move(known));
    loop.runUntilIdle();
    return f.value();
  }
  void mark(const std::string& id) {
    seen.mark("u1", id).ignore();
    loop.runUntilIdle();
  }
  std::string stored() const { return store.values.at(SwarmJoinSeen::keyFor("u1")); }
};

TEST(SwarmJoinSeen, TheFirstCallTakesTheKnownSwarmsAsItsBaseline) {
  JoinSeenRig r;
  EXPECT_EQ(r.fresh({"A", "B", "C"}, {"A", "X"}), (Ids{"B", "C"}));
  EXPECT_EQ(r.stored(), R"({"baseline":true,"seen":["A"]})");
  r.mark("B");
  const size_t writes = r.store.writes.size();
  EXPECT_EQ(r.fresh({"A", "B", "C"}), (Ids{"C"}));
  EXPECT_EQ(r.store.writes.size(), writes);
  // Marking again writes nothing.
  r.mark("B");
  EXPECT_EQ(r.store.writes.size(), writes);
}

TEST(SwarmJoinSeen, SwarmsNoLongerListedArePrunedUnlessMarkedInThisRun) {
  JoinSeenRig r;
  r.store.values[SwarmJoinSeen::keyFor("u1")] = R"({"baseline":true,"seen":["A","B"]})";
  r.mark("Z");
  EXPECT_EQ(r.fresh({"B"}), Ids{});
  EXPECT_EQ(r.stored(), R"({"baseline":true,"seen":["B","Z"]})");
  EXPECT_EQ(r.fresh({"A", "B"}), Ids{"A"});
}

TEST(SwarmJoinSeen, AnUnreadableRecordActsAsAFirstUse) {
  const char* const stored[] = {"not json", R"({"baseline":"true","seen":[]})", R"({"baseline":true,"seen":"A"})",
                                "[1]"};
  for (const char* text : stored) {
    JoinSeenRig r;
    r.store.values[SwarmJoinSeen::keyFor("u1")] = text;
    EXPECT_EQ(r.fresh({"A", "B"}, {"B"}), Ids{"A"}) << text;
    EXPECT_EQ(r.stored(), R"({"baseline":true,"seen":["B"]})") << text;
  }
  JoinSeenRig empty;
  EXPECT_EQ(empty.fresh({}), Ids{});
  EXPECT_EQ(empty.stored(), R"({"baseline":true,"seen":[]})");
}

}  // namespace
}  // namespace corvane
