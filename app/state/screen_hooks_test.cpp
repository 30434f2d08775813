#include "app/state/screen_hooks.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ScreenHook, ClearingEmptiesOnlyTheOwnersHook) {
  struct Case {
    const char* name;
    bool newerOwner;
    bool clearWithZero;
    bool leftSet;
  } cases[] = {
      {"own hook", false, false, false},
      {"taken over by a newer owner", true, false, true},
      {"no token", false, true, true},
  };
  for (const Case& c : cases) {
    ScreenHook<int()> hook;
    EXPECT_FALSE(hook) << c.name;
    ScreenHookToken mine = hook.set([] { return 1; });
    if (c.newerOwner) hook.set([] { return 2; });
    EXPECT_EQ(hook.clear(c.clearWithZero ? 0 : mine), !c.leftSet) << c.name;
    EXPECT_EQ(static_cast<bool>(hook), c.leftSet) << c.name;
    if (c.leftSet) {
      EXPECT_EQ(hook(), c.newerOwner ? 2 : 1) << c.name;
    }
  }
}

TEST(ScreenHook, SettingNothingHoldsNoOwner) {
  ScreenHook<void()> hook;
  EXPECT_EQ(hook.set(nullptr), 0u);
  EXPECT_FALSE(hook.holds(0));
}

}  // namespace
}  // namespace corvane
