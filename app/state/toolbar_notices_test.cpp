#include "app/state/toolbar_notices.h"

#include <gtest/gtest.h>

#include "app/core/memory_store_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using Ids = std::vector<std::string>;
using test_support::MemoryStore;

struct NoticesFixture {
  FakeLoop loop;
  MemoryStore store;
  ToolbarNotices notices{&store};
  int notified = 0;
  ListenerSubscription heard{notices, [this] { ++notified; }};

  void sync(ToolbarFacts facts) {
    if (facts.userKey.empty()) facts.userKey = "account:u1";
    notices.sync(facts);
    loop.runUntilIdle();
  }
  ~NoticesFixture() { notices.dispose(); }
};

TEST(ToolbarNotices, TheFirstModelListIsNeverNewButLaterModelsAre) {
  NoticesFixture f;
  f.sync({.catalog = {"a", "b"}, .catalogLoaded = true, .modelsVisible = true});
  EXPECT_TRUE(f.notices.newModelIds().empty());
  f.sync({.catalog = {"a", "b", "c"}, .catalogLoaded = true, .modelsVisible = true});
  EXPECT_EQ(f.notices.newModelIds(), Ids{"c"});
  f.sync({.catalog = {"a", "b", "c"}, .catalogLoaded = true, .modelsVisible = true});
  EXPECT_EQ(f.notices.newModelIds(), Ids{"c"}) << "new while the panel stays open";
  f.sync({.catalog = {"a", "b", "c"}, .catalogLoaded = true, .modelsVisible = false});
  EXPECT_TRUE(f.notices.newModelIds().empty());
  f.sync({.catalog = {"a", "b", "c"}, .catalogLoaded = true, .modelsVisible = true});
  EXPECT_TRUE(f.notices.newModelIds().empty()) << "closing the panel keeps the model known";
}

TEST(ToolbarNotices, LookingClearsTheCounts) {
  struct Case {
    const char* name;
    ToolbarFacts looking;
    int machines;
    int ready;
  } cases[] = {
      {"the palette shows its machines", {.awaitingLink = {"m1", "m2"}, .machinesSeen = true, .readyModels = {"m0/op1"}},
       0, 1},
      {"the models panel shows", {.awaitingLink = {"m1", "m2"}, .modelsVisible = true, .readyModels = {"m0/op1"}}, 2, 0},
      {"neither", {.awaitingLink = {"m1", "m2"}, .readyModels = {"m0/op1"}}, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NoticesFixture f;
    f.sync({.awaitingLink = {"m1", "m2"}, .readyModels = {"m0/op1"}});
    EXPECT_EQ(f.notices.newMachineCount(), 2);
    EXPECT_EQ(f.notices.readyModelCount(), 1);
    f.sync(c.looking);
    ToolbarFacts after = c.looking;
    after.machinesSeen = after.modelsVisible = false;
    f.sync(after);
    EXPECT_EQ(f.notices.newMachineCount(), c.machines);
    EXPECT_EQ(f.notices.readyModelCount(), c.ready);
  }
}

TEST(ToolbarNotices, WhatWasSeenIsKeptPerUser) {
  NoticesFixture f;
  f.sync({.catalog = {"a"}, .catalogLoaded = true, .awaitingLink = {"m1"}, .machinesSeen = true});
  const std::string key = ToolbarNotices::storageKey("account:u1");
  EXPECT_EQ(key, "toolbar.notices.YWNjb3VudDp1MQ==");
  EXPECT_EQ(f.store.values[key], R"({"machines":["m1"],"ready":[],"catalog":["a"]})");

  // Another user starts from nothing: both counts reset and the observers
  // hear of it before that user's state is read.
  f.store.holdReads = true;
  const int before = f.notified;
  f.notices.sync({.awaitingLink = {"m1"}, .userKey = "account:u2"});
  EXPECT_EQ(f.notified, before + 1);
  EXPECT_EQ(f.notices.newMachineCount(), 0);
  EXPECT_FALSE(f.notices.loaded());
  f.store.holdReads = false;
  f.store.releaseReads();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.notices.newMachineCount(), 1);

  // Back to the first user: the machine stays seen.
  f.sync({.awaitingLink = {"m1"}, .userKey = "account:u1"});
  EXPECT_EQ(f.notices.newMachineCount(), 0);
}

TEST(ToolbarNotices, AMalformedValueCountsAsNothingSeen) {
  for (const char* stored : {"not json", "[1,2]", R"({"machines":"m1"})"}) {
    SCOPED_TRACE(stored);
    NoticesFixture f;
    f.store.values[ToolbarNotices::storageKey("account:u1")] = stored;
    f.sync({.awaitingLink = {"m1"}});
    EXPECT_TRUE(f.notices.loaded());
    EXPECT_EQ(f.notices.newMachineCount(), 1);
  }
}

TEST(BrowserCopies, ClearWithNothingRegisteredCompletesAtOnce) {
  FakeLoop loop;
  BrowserCopies copies;
  Future<void> cleared = copies.clear();
  loop.runUntilIdle();
  EXPECT_TRUE(cleared.isComplete());
  EXPECT_FALSE(cleared.hasError());
}

}  // namespace
}  // namespace corvane
