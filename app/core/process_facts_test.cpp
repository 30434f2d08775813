#include "app/core/process_facts.h"

#include <gtest/gtest.h>

#include <set>

#include "app/core/windows_path.h"

namespace corvane {
namespace {

TEST(ProcessFacts, UnderTestWhenTheMarkerVariableIsPresent) {
  FakeEnvironment env;
  EXPECT_FALSE(underTestIn(env));
  env.set(kUnderTestVariable, "");
  EXPECT_TRUE(underTestIn(env));
  EXPECT_EQ(kUnderTest(), underTestIn(Environment::process()));  // set by ctest
}

TEST(ProcessFacts, WebView2FoundUnderEitherFolder) {
  using Vars = std::map<std::string, std::string>;
  const std::set<std::string> installed = {
      "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application",
      "C:\\Users\\ana\\AppData\\Local\\Microsoft\\EdgeWebView\\Application",
  };
  auto exists = [&](const std::string& dir) { return installed.count(dir) > 0; };
  struct Case {
    const char* name;
    Vars vars;
    bool available;
  };
  const std::vector<Case> cases = {
      {"neither variable", {}, false},
      {"machine-wide", {{"ProgramFiles(x86)", "C:\\Program Files (x86)"}}, true},
      {"per-user only",
       {{"ProgramFiles(x86)", "C:\\Elsewhere"}, {"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}},
       true},
      {"trailing backslash is not doubled", {{"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local\\"}}, true},
      {"missing folders", {{"ProgramFiles(x86)", "C:\\x"}, {"LOCALAPPDATA", "C:\\y"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(windowsWebView2Installed(c.vars, exists), c.available);
  }
  auto throwing = [](const std::string&) -> bool { throw std::runtime_error("denied"); };
  EXPECT_FALSE(windowsWebView2Installed(Vars{{"LOCALAPPDATA", "C:\\y"}}, throwing));
}

TEST(WindowsPath, JoinAddsOneBackslash) {
  EXPECT_EQ(joinWindowsPath("C:\\Users\\ana", ".corvane"), "C:\\Users\\ana\\.corvane");
  EXPECT_EQ(joinWindowsPath("C:\\state\\", "state.json"), "C:\\state\\state.json");
  EXPECT_EQ(joinWindowsPath("", "state.json"), "state.json");
}

}  // namespace
}  // namespace corvane
