#include "app/core/agent_preference.h"

#include <gtest/gtest.h>

#include "app/core/memory_store_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;
using test_support::MemoryStore;

class AgentPreferenceTest : public ::testing::Test {
 protected:
  AgentPreference& loaded() {
    prefs.load().ignore();
    loop.runUntilIdle();
    return prefs;
  }
  json::object stored() { return json::parse(store.values.at(kAgentPreferencesKey)).as_object(); }
  using Strings = std::vector<std::string>;

  FakeLoop loop;
  MemoryStore store;
  AgentPreference prefs{store};
};

TEST_F(AgentPreferenceTest, NothingStoredGivesEmptyListsAndNoLaunch) {
  loaded();
  EXPECT_TRUE(prefs.loaded());
  EXPECT_TRUE(prefs.agents().empty());
  EXPECT_TRUE(prefs.corvanes().empty());
  EXPECT_EQ(prefs.engineFor(std::nullopt), std::nullopt);
  EXPECT_EQ(prefs.successfulLaunch(), std::nullopt);
}

TEST_F(AgentPreferenceTest, ReadsTheStoredDocumentFieldByField) {
  struct Case {
    const char* field;
    const char* stored;
    std::function<void(const AgentPreference&)> check;
  } cases[] = {
      {"engine", R"({"engine":"codex"})", [](auto& p) { EXPECT_EQ(p.engine(), "codex"); }},
      {"engine with slash", R"({"engine":"o/t"})", [](auto& p) { EXPECT_EQ(p.engine(), std::nullopt); }},
      {"corvane", R"({"corvane":"o/t"})", [](auto& p) { EXPECT_EQ(p.corvane(), "o/t"); }},
      {"corvane without slash", R"({"corvane":"claude"})", [](auto& p) { EXPECT_EQ(p.corvane(), std::nullopt); }},
      {"agents", R"({"agents":["claude","o/t","","claude","codex",3]})",
       [](auto& p) { EXPECT_EQ(p.agents(), (Strings{"claude", "codex"})); }},
      {"corvanes", R"({"corvanes":["claude","o/t","o/t","a/b"]})",
       [](auto& p) { EXPECT_EQ(p.corvanes(), (Strings{"o/t", "a/b"})); }},
      {"choices", R"({"choices":["a","b","a","c","d","e","f","g","h","i"]})",
       [](auto& p) { EXPECT_EQ(p.recentChoices(), (Strings{"a", "b", "c", "d", "e", "f", "g", "h"})); }},
      {"advancedOpen", R"({"advancedOpen":1})", [](auto& p) { EXPECT_FALSE(p.advancedOpen()); }},
      {"advancedOpen true", R"({"advancedOpen":true})", [](auto& p) { EXPECT_TRUE(p.advancedOpen()); }},
      {"permissionsByEngine", R"({"permissionsByEngine":{"claude":"readOnly","codex":"readOnly","x":"auto"}})",
       [](auto& p) {
         EXPECT_EQ(p.permissionModeFor("claude"), std::nullopt);
         EXPECT_EQ(p.permissionModeFor("codex"), "readOnly");
         EXPECT_EQ(p.permissionModeFor("x"), std::nullopt);
       }},
      {"enginesByCorvane", R"({"enginesByCorvane":{"o/t":"codex","a/b":"x/y","coding":"claude"}})",
       [](auto& p) {
         EXPECT_EQ(p.engineFor(std::string("o/t")), "codex");
         EXPECT_EQ(p.engineFor(std::string("a/b")), std::nullopt);
         EXPECT_EQ(p.engineFor(std::nullopt), "claude");
       }},
      {"successfulLaunch", R"({"successfulLaunch":{"engine":"codex"},"successfulWorktree":true})",
       [](auto& p) {
         EXPECT_EQ(p.successfulLaunch(), LaunchSetup{.engine = "codex"});
         EXPECT_EQ(p.successfulWorktree(), true);
       }},
      {"unreadable launch", R"({"successfulLaunch":{"engine":"terminal"},"successfulWorktree":"yes"})",
       [](auto& p) {
         EXPECT_EQ(p.successfulLaunch(), std::nullopt);
         EXPECT_EQ(p.successfulWorktree(), std::nullopt);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    MemoryStore s;
    s.values[kAgentPreferencesKey] = c.stored;
    AgentPreference p(s);
    p.load().ignore();
    loop.runUntilIdle();
    c.check(p);
  }
}

TEST_F(AgentPreferenceTest, OlderKeysFeedTheListsAndTheFallbackLaunch) {
  store.values[kLegacyAgentEngineKey] = "owner/tool";
  store.values[kLegacyAgentRecentKey] = "claude\nowner/tool\n\n codex \nother/x";
  store.values[kAgentPreferencesKey] = "[1,2]";  // not an object: ignored
  loaded();
  EXPECT_EQ(prefs.agents(), (Strings{"claude", "codex"}));
  EXPECT_EQ(prefs.corvanes(), (Strings{"owner/tool", "other/x"}));
  EXPECT_EQ(prefs.corvane(), "owner/tool");
  // No stored choices: the first engine, no entry.
  EXPECT_EQ(prefs.successfulLaunch(), LaunchSetup{.engine = "claude"});
}

TEST_F(AgentPreferenceTest, TheFallbackLaunchTakesTheFirstUsableStoredChoice) {
  store.values[kAgentPreferencesKey] =
      R"({"agents":["terminal","codex","claude"],"corvanes":["o/t"],"choices":["terminal","ombrix/model-grid","gone/x","o/t","claude"]})";
  loaded();
  EXPECT_EQ(prefs.successfulLaunch(), (LaunchSetup{.engine = "codex", .corvane = "o/t"}));
}

TEST_F(AgentPreferenceTest, AChangeWaitsForASlowLoadAndWins) {
  store.values[kAgentPreferencesKey] = R"({"engine":"codex","advancedOpen":true})";
  store.holdReads = true;
  prefs.load().ignore();
  prefs.setAdvanced(false).ignore();
  loop.runUntilIdle();
  EXPECT_TRUE(store.writes.empty());
  store.releaseReads();
  loop.runUntilIdle();
  EXPECT_EQ(prefs.engine(), "codex");
  EXPECT_FALSE(prefs.advancedOpen());
  EXPECT_EQ(stored().at("advancedOpen"), false);
}

TEST_F(AgentPreferenceTest, RememberingALaunchUpdatesTheListsAndSaves) {
  loaded();
  prefs.remember("claude", std::string("o/t"), {.engine = "claude", .corvane = "o/t"}, true).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(prefs.engine(), "claude");
  EXPECT_EQ(prefs.corvane(), "o/t");
  EXPECT_EQ(prefs.agents(), Strings{"claude"});
  EXPECT_EQ(prefs.corvanes(), Strings{"o/t"});
  EXPECT_EQ(prefs.engineFor(std::string("o/t")), "claude");
  EXPECT_EQ(prefs.successfulWorktree(), true);
  // The stored choices put the entry before what was recent until now.
  EXPECT_EQ(prefs.recentChoices(), Strings{"o/t"});
  json::object doc = stored();
  Strings keys;
  for (const auto& kv : doc) keys.push_back(std::string(kv.key()));
  EXPECT_EQ(keys, (Strings{"engine", "corvane", "agents", "corvanes", "choices", "enginesByCorvane", "advancedOpen",
                           "permissionsByEngine", "successfulLaunch", "successfulWorktree"}));
}

TEST_F(AgentPreferenceTest, ATerminalLaunchIsRecentButNotRemembered) {
  loaded();
  prefs.remember("claude", std::nullopt, {.engine = "claude"}, std::nullopt).ignore();
  prefs.remember("terminal", std::nullopt, {.engine = "claude"}, std::nullopt).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(prefs.agents(), (Strings{"terminal", "claude"}));
  EXPECT_EQ(prefs.successfulLaunch(), LaunchSetup{.engine = "claude"});
}

TEST_F(AgentPreferenceTest, AnInternalLaunchChangesNothing) {
  loaded();
  prefs.remember("ombrix/session-monitor", std::nullopt, {.engine = "claude"}, true).ignore();
  prefs.remember("claude", std::string("ombrix/model-grid"), {.engine = "claude"}, true).ignore();
  loop.runUntilIdle();
  EXPECT_TRUE(store.writes.empty());
  EXPECT_TRUE(prefs.agents().empty());
}

TEST_F(AgentPreferenceTest, NineLaunchesKeepTheEightNewest) {
  loaded();
  for (int i = 1; i <= 9; ++i) {
    const std::string n = std::to_string(i);
    prefs.remember("engine" + n, "owner/t" + n, {.engine = "engine" + n}, std::nullopt).ignore();
  }
  loop.runUntilIdle();
  ASSERT_EQ(prefs.agents().size(), 8u);
  EXPECT_EQ(prefs.agents().front(), "engine9");
  EXPECT_EQ(prefs.agents().back(), "engine2");
  ASSERT_EQ(prefs.corvanes().size(), 8u);
  EXPECT_EQ(prefs.corvanes().back(), "owner/t2");
  EXPECT_EQ(prefs.recentChoices().size(), 8u);
  // Saves reached the store in call order.
  EXPECT_EQ(stored().at("engine"), "engine9");
}

TEST_F(AgentPreferenceTest, AModeTheEngineDoesNotOfferIsNeitherSetNorSaved) {
  loaded();
  prefs.selectPermissionMode("claude", "readOnly").ignore();
  loop.runUntilIdle();
  EXPECT_TRUE(store.writes.empty());
  prefs.selectPermissionMode("codex", "readOnly").ignore();
  prefs.selectLaunch("codex", std::nullopt).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(prefs.permissionModeFor("codex"), "readOnly");
  EXPECT_EQ(prefs.engineFor(std::nullopt), "codex");
  EXPECT_EQ(store.writes.size(), 2u);
}

}  // namespace
}  // namespace corvane
