#include "app/core/task_history.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "app/core/memory_store_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using test_support::MemoryStore;
using Prompts = std::vector<std::string>;

class TaskHistoryTest : public ::testing::Test {
 protected:
  void add(std::string prompt, std::optional<std::string> owner = std::string("u1")) {
    history.add(std::move(prompt), std::move(owner)).ignore();
    loop.runUntilIdle();
  }
  FakeLoop loop;
  MemoryStore store;
  TaskHistory history{store};
};

TEST_F(TaskHistoryTest, InvalidPromptsAndMissingOwnersAreNotRecorded) {
  add(std::string(2001, 'p'));
  add("   ");
  add("ok", std::nullopt);
  EXPECT_TRUE(history.recentFor(std::string("u1")).empty());
  EXPECT_TRUE(store.writes.empty());
  add(" " + std::string(2000, 'p') + " ");
  EXPECT_EQ(history.recentFor(std::string("u1")), Prompts{std::string(2000, 'p')});
}

TEST_F(TaskHistoryTest, ARepeatedPromptMovesToTheFront) {
  add("one");
  add("two");
  add("one");
  EXPECT_EQ(history.recentFor(std::string("u1")), (Prompts{"one", "two"}));
  EXPECT_EQ(store.values.at(kTaskHistoryKey), R"({"owner":"u1","prompts":["one","two"]})");
}

TEST_F(TaskHistoryTest, AnotherOwnerStartsANewHistory) {
  add("one");
  add("two", std::string("u2"));
  EXPECT_TRUE(history.recentFor(std::string("u1")).empty());
  EXPECT_EQ(history.recentFor(std::string("u2")), Prompts{"two"});
  EXPECT_TRUE(history.recentFor(std::nullopt).empty());
}

TEST_F(TaskHistoryTest, LoadsTheFirstTwentyValidStoredPrompts) {
  boost::json::array prompts{"  ", 7, "dup", "dup"};
  for (int i = 0; i < 30; ++i) prompts.emplace_back("p" + std::to_string(i));
  store.values[kTaskHistoryKey] = boost::json::serialize(boost::json::object{{"owner", "u1"}, {"prompts", prompts}});
  history.load().ignore();
  loop.runUntilIdle();
  Prompts got = history.recentFor(std::string("u1"));
  ASSERT_EQ(got.size(), 20u);
  EXPECT_EQ(got.front(), "dup");
  EXPECT_EQ(got.back(), "p18");
}

TEST_F(TaskHistoryTest, AnUnreadableStoredHistoryIsIgnored) {
  for (const char* stored : {"not json", R"({"owner":1,"prompts":[]})", R"({"owner":"u1","prompts":"x"})"}) {
    MemoryStore s;
    s.values[kTaskHistoryKey] = stored;
    TaskHistory h(s);
    h.add("fresh", std::string("u1")).ignore();
    loop.runUntilIdle();
    EXPECT_EQ(h.recentFor(std::string("u1")), Prompts{"fresh"}) << stored;
  }
}

}  // namespace
}  // namespace corvane
