#include "app/state/session_tails.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <deque>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace json = boost::json;

json::object page(std::vector<int64_t> turns, bool hasMore, std::optional<int64_t> total = std::nullopt) {
  json::array rows;
  for (int64_t t : turns) rows.push_back(json::object{{"turn", t}, {"ask", "ask " + std::to_string(t)}});
  json::object out{{"rows", std::move(rows)}, {"hasMore", hasMore}};
  if (total) out["total"] = *total;
  return out;
}

class SessionTailsTest : public ::testing::Test {
 protected:
  ~SessionTailsTest() override { tails.dispose(); }
  SessionTails::Reader reader() {
    return [this](const std::string& m, const std::string& s, std::optional<int64_t> before) {
      asks.push_back(m + "/" + s + (before ? " before " + std::to_string(*before) : ""));
      pending.emplace_back();
      return pending.back().future();
    };
  }
  void answer(std::optional<json::object> reply) {
    Completer<std::optional<json::object>> c = std::move(pending.front());
    pending.pop_front();
    c.complete(std::move(reply));
    loop.runUntilIdle();
  }
  std::vector<int64_t> turnsOf(const SessionTailKey& key) {
    std::vector<int64_t> out;
    if (const SessionTail* t = tails.read(key)) {
      for (const auto& r : t->rows) out.push_back(r.turn);
    }
    return out;
  }

  FakeLoop loop;
  std::vector<std::string> asks;
  std::deque<Completer<std::optional<json::object>>> pending;
  SessionTails tails{loop, reader()};
  const SessionTailKey key{"m1", "s1"};
};

TEST_F(SessionTailsTest, WantFetchesOncePerOpening) {
  auto first = tails.want(key);
  auto second = tails.want(key);
  EXPECT_EQ(asks.size(), 1u);
  answer(page({1, 2}, false));
  EXPECT_TRUE(first.isComplete());
  EXPECT_TRUE(second.isComplete());
  EXPECT_TRUE(tails.want(key).isComplete());
  EXPECT_EQ(asks.size(), 1u);
  tails.opened();
  tails.want(key).ignore();
  EXPECT_EQ(asks.size(), 2u);
}

TEST_F(SessionTailsTest, AFailureRestsForAMinuteWhileNothingIsCached) {
  tails.want(key).ignore();
  answer(std::nullopt);
  EXPECT_TRUE(tails.unavailable(key));
  loop.advance(30s);
  tails.opened();
  EXPECT_TRUE(tails.want(key).isComplete());
  EXPECT_EQ(asks.size(), 1u);
  loop.advance(30s);
  EXPECT_FALSE(tails.unavailable(key));
  tails.want(key).ignore();
  EXPECT_EQ(asks.size(), 2u);
  answer(json::object{{"error", "X"}});  // no rows list: failed again
  EXPECT_TRUE(tails.unavailable(key));
}

TEST_F(SessionTailsTest, MergesByTurn) {
  struct Case {
    const char* name;
    std::vector<int64_t> cached;
    bool cachedMore;
    std::vector<int64_t> latest;
    bool latestMore;
    std::vector<int64_t> expected;
    bool expectedMore;
  };
  const std::vector<Case> cases = {
      {"keeps older cached turns", {20, 30, 39, 40, 45}, true, {40, 41, 46}, false, {20, 30, 39, 40, 41, 46}, true},
      {"an empty page replaces all", {20, 30}, true, {}, false, {}, false},
      {"nothing older kept", {40, 45}, true, {40, 46}, false, {40, 46}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tails.clear();
    tails.opened();
    tails.want(key).ignore();
    answer(page(c.cached, c.cachedMore));
    tails.opened();
    tails.want(key).ignore();
    answer(page(c.latest, c.latestMore));
    EXPECT_EQ(turnsOf(key), c.expected);
    EXPECT_EQ(tails.read(key)->hasMore, c.expectedMore);
  }
}

TEST_F(SessionTailsTest, OlderPagesGoInFront) {
  tails.want(key).ignore();
  answer(page({10, 11, 12}, true, 40));
  tails.older(key).ignore();
  EXPECT_TRUE(tails.loadingOlder(key));
  EXPECT_EQ(asks.back(), "m1/s1 before 10");
  tails.older(key).ignore();  // one at a time
  EXPECT_EQ(asks.size(), 2u);
  answer(page({7, 8, 9, 10, 11}, false));  // repeats cached turns
  EXPECT_FALSE(tails.loadingOlder(key));
  EXPECT_EQ(turnsOf(key), (std::vector<int64_t>{7, 8, 9, 10, 11, 12}));
  EXPECT_FALSE(tails.read(key)->hasMore);
  EXPECT_EQ(tails.read(key)->total, 40);
  tails.older(key).ignore();  // nothing more
  EXPECT_EQ(asks.size(), 2u);

  const SessionTailKey other{"m1", "s2"};
  tails.want(other).ignore();
  answer(page({}, true));
  tails.older(other).ignore();  // no rows
  EXPECT_EQ(asks.size(), 3u);
}

TEST_F(SessionTailsTest, AFailedOlderPageChangesNothing) {
  tails.want(key).ignore();
  answer(page({5}, true));
  tails.older(key).ignore();
  answer(std::nullopt);
  EXPECT_EQ(turnsOf(key), (std::vector<int64_t>{5}));
  EXPECT_FALSE(tails.unavailable(key));
  EXPECT_FALSE(tails.loadingOlder(key));
}

TEST_F(SessionTailsTest, EvictsTheLeastRecentlyUsed) {
  for (int i = 0; i < 21; ++i) {
    tails.want({"m1", "s" + std::to_string(i)}).ignore();
    answer(page({1}, false));
    if (i == 5) tails.read({"m1", "s0"});  // used again
  }
  EXPECT_EQ(tails.size(), 20u);
  EXPECT_NE(tails.read({"m1", "s0"}), nullptr);
  EXPECT_EQ(tails.read({"m1", "s1"}), nullptr);
}

TEST(SessionTailRecords, ReadRules) {
  auto tail = SessionTail::fromReply(
      json::object{{"rows", json::array{json::object{{"turn", 3},
                                                     {"at", 1700000000000},
                                                     {"ask", "a"},
                                                     {"answer", 5},
                                                     {"tools", "grep\n  \n  edit  "}},
                                        json::object{{"turn", "4"}},
                                        7}},
                   {"external", json::object{{"open", true}, {"openIn", "terminal"}}}},
      WallTime{});
  ASSERT_TRUE(tail);
  ASSERT_EQ(tail->rows.size(), 1u);
  EXPECT_EQ(tail->total, 3);  // entries that gave no row count too
  EXPECT_EQ(tail->rows[0].tools, (std::vector<std::string>{"grep", "edit"}));
  EXPECT_EQ(tail->rows[0].answer, "");
  EXPECT_EQ(tail->rows[0].at, WallTime(std::chrono::milliseconds(1700000000000)));
  EXPECT_TRUE(tail->externalOpen);
  EXPECT_EQ(tail->openIn, "terminal");
  EXPECT_FALSE(tail->hasMore);
  auto odd = SessionTail::fromReply(json::object{{"rows", json::array{}}, {"external", json::object{{"openIn", "web"}}}},
                                    WallTime{});
  EXPECT_EQ(odd->openIn, std::nullopt);
  EXPECT_FALSE(SessionTail::fromReply(json::object{{"rows", "x"}}, WallTime{}));
}

}  // namespace
}  // namespace corvane
