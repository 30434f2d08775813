#include "app/core/home_dir.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(HomeDir, LooksUpTheVariablesOfEachPlatformInOrder) {
  using Vars = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Vars vars;
    bool windows;
    std::optional<std::string> home;
  };
  const std::vector<Case> cases = {
      {"windows profile first", {{"USERPROFILE", "C:\\Users\\ana"}, {"HOME", "/h"}}, true, "C:\\Users\\ana"},
      {"windows drive and path joined directly",
       {{"USERPROFILE", ""}, {"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\Users\\ana"}, {"HOME", "/h"}},
       true,
       "D:\\Users\\ana"},
      {"windows drive without path falls to HOME", {{"HOMEDRIVE", "D:"}, {"HOME", "/h"}}, true, "/h"},
      {"windows empty path falls to HOME", {{"HOMEDRIVE", "D:"}, {"HOMEPATH", ""}, {"HOME", "/h"}}, true, "/h"},
      {"windows nothing", {{"HOME", ""}}, true, std::nullopt},
      {"elsewhere HOME first", {{"HOME", "/home/ana"}, {"USERPROFILE", "C:\\u"}}, false, "/home/ana"},
      {"elsewhere empty HOME falls to USERPROFILE", {{"HOME", ""}, {"USERPROFILE", "C:\\u"}}, false, "C:\\u"},
      {"elsewhere ignores HOMEDRIVE", {{"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\x"}}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnvironment env(c.vars);
    EXPECT_EQ(maybeHomeDir(env, c.windows), c.home);
    if (c.home) {
      EXPECT_EQ(homeDir(env, c.windows), *c.home);
    } else {
      EXPECT_THROW(homeDir(env, c.windows), HomeDirError);
    }
  }
}

TEST(HomeDir, FailureText) {
  FakeEnvironment none;
  try {
    homeDir(none, false);
    ADD_FAILURE() << "no failure";
  } catch (const HomeDirError& e) {
    EXPECT_STREQ(e.what(), "Could not resolve the current user home directory");
  }
}

}  // namespace
}  // namespace corvane
