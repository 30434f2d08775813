#include "app/state/workspace_onboarding.h"

#include <gtest/gtest.h>

#include "app/state/state_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;
using Step = OnboardingStep;

struct OnboardingFixture {
  FakeLoop loop;
  MemoryStore store;
  WorkspaceOnboarding onboarding{&store};
  int notified = 0;
  OnboardingFixture() { onboarding.addListener([this] { ++notified; }); }
  ~OnboardingFixture() { onboarding.dispose(); }
  void sync(OnboardingSync s) {
    onboarding.sync(s);
    loop.runUntilIdle();
  }
};

TEST(WorkspaceOnboarding, TheNextStepFollowsWhatTheWorkspaceShows) {
  struct Case {
    const char* name;
    OnboardingSync sync;
    std::optional<Step> next;
    bool corvanesDone;
  } cases[] = {
      {"a fresh user starts with corvanes", {.userKey = "account:u1"}, Step::corvanes, false},
      {"another machine skips corvanes", {.hasOtherMachine = true, .userKey = "account:u1"}, Step::machines, false},
      {"machines done completes corvanes; models next when ready",
       {.modelsReady = true, .observed = {Step::machines}, .userKey = "account:u1"}, Step::models, true},
      {"machines done and no models ready", {.observed = {Step::machines}, .userKey = "account:u1"}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OnboardingFixture f;
    f.sync(c.sync);  // the user's (empty) state loads
    f.sync(c.sync);  // then what the workspace shows counts
    EXPECT_TRUE(f.onboarding.loaded());
    EXPECT_EQ(f.onboarding.next(), c.next);
    EXPECT_EQ(f.onboarding.completed(Step::corvanes), c.corvanesDone);
  }
}

TEST(WorkspaceOnboarding, SeenAndDismissedStepsAreKeptPerUser) {
  OnboardingFixture f;
  f.sync({.modelsReady = true, .userKey = "account:u1"});
  EXPECT_TRUE(f.onboarding.showsDot(Step::corvanes));
  f.onboarding.acknowledge(Step::machines);  // not the next step
  EXPECT_TRUE(f.onboarding.showsDot(Step::corvanes));
  f.onboarding.acknowledge(Step::corvanes);
  EXPECT_FALSE(f.onboarding.showsDot(Step::corvanes));
  f.sync({.modelsReady = true, .observed = {Step::machines}, .userKey = "account:u1"});
  f.onboarding.dismiss();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.onboarding.next(), std::nullopt);
  const std::string key = WorkspaceOnboarding::storageKey("account:u1");
  EXPECT_EQ(key, "workspace.onboarding.v1.YWNjb3VudDp1MQ==");
  EXPECT_EQ(f.store.values[key], R"({"completed":["machines","corvanes"],"dismissed":["models"],"seen":["corvanes"]})");

  // Another user starts empty at once; the first user's state comes back.
  const int before = f.notified;
  f.onboarding.sync({.userKey = "account:u2"});
  EXPECT_EQ(f.notified, before + 1) << "notified before the stored state arrives";
  EXPECT_FALSE(f.onboarding.loaded());
  EXPECT_FALSE(f.onboarding.completed(Step::machines));
  f.loop.runUntilIdle();
  EXPECT_EQ(f.onboarding.next(), Step::corvanes);
  f.sync({.userKey = "account:u1"});
  EXPECT_TRUE(f.onboarding.completed(Step::machines));
}

TEST(WorkspaceOnboarding, AStoredValueThatIsNotAnObjectLoadsEmpty) {
  for (const char* stored : {"[1,2]", "not json", R"({"completed":"machines"})", R"({"completed":["boats",3]})"}) {
    SCOPED_TRACE(stored);
    OnboardingFixture f;
    f.store.values[WorkspaceOnboarding::storageKey("local:guest")] = stored;
    f.sync({.userKey = "local:guest"});
    EXPECT_TRUE(f.onboarding.loaded());
    EXPECT_EQ(f.onboarding.next(), Step::corvanes);
  }
}

TEST(WorkspaceOnboarding, ALateReadForAnEarlierUserIsDropped) {
  OnboardingFixture f;
  f.store.values[WorkspaceOnboarding::storageKey("account:u1")] = R"({"completed":["machines"]})";
  f.store.holdReads = true;
  f.onboarding.sync({.userKey = "account:u1"});
  f.loop.runUntilIdle();
  f.store.holdReads = false;
  f.sync({.userKey = "account:u2"});
  ASSERT_TRUE(f.onboarding.loaded());
  f.store.releaseReads();  // the first user's state arrives late
  f.loop.runUntilIdle();
  EXPECT_FALSE(f.onboarding.completed(Step::machines));
}

}  // namespace
}  // namespace corvane
