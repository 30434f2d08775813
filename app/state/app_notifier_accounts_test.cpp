#include <gtest/gtest.h>

#include "app/state/app_notifier.h"
#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

// This computer ("m-local") and another machine ("m1"), both connected.
struct AccountsFixture {
  explicit AccountsFixture(json::array agents = {}, bool withAgents = false) {
    f.withAgents = withAgents;
    f.service->list({listedMachine("m-local", "online", "0123456789abcdef"), listedMachine("m1")});
    f.started();
    f.connectAll(std::move(agents));
  }
  FakeMachineConn& conn(const std::string& id) { return *f.pool->conn(id); }
  MachinesFixture f;
};

json::object profilesReply(json::array profiles) { return json::object{{"profiles", std::move(profiles)}}; }

TEST(AppNotifierAccounts, SwarmAccountsListTheOfferableProfilesClaudeFirst) {
  AccountsFixture a;
  a.f.pool->replies["claude_profiles_list"] = profilesReply({
      json::object{{"path", "/h/.claude"}, {"offered", true}, {"default", true}},
      json::object{{"path", "/h/p1"}, {"label", "Work"}, {"offered", true}},
      json::object{{"path", "/h/p2"}, {"offered", "yes"}},
      json::object{{"path", "/h/p3"}, {"offered", false}},
  });
  a.f.pool->replies["codex_profiles_list"] = profilesReply({json::object{{"path", "/h/.codex-2"}, {"offered", false}}});
  auto listing = a.f.app->swarmAccounts("m-local");
  a.f.loop.runUntilIdle();
  ASSERT_TRUE(listing.isComplete());
  EXPECT_EQ(listing.value(), (std::vector<SwarmAccount>{{"claude", "/h/p1", "Work", true},
                                                         {"claude", "/h/p3", "/h/p3", false},
                                                         {"codex", "/h/.codex-2", "/h/.codex-2", false}}));
  ASSERT_FALSE(a.conn("m-local").requests.empty());
  EXPECT_EQ(a.conn("m-local").requests.back().timeout, std::chrono::seconds(10));
}

TEST(AppNotifierAccounts, SwarmAccountsFailOffThisComputerOrWithoutAList) {
  struct Case {
    const char* name;
    const char* machine;
    json::object reply;
    const char* failure;
  } cases[] = {
      {"another machine", "m1", profilesReply({}), "not this computer"},
      {"no list", "m-local", json::object{{"profiles", "none"}}, "no list"},
      {"unreachable", "m-local", json::object{{"error", "UNREACHABLE"}}, "no list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AccountsFixture a;
    a.f.pool->replies["claude_profiles_list"] = c.reply;
    auto listing = a.f.app->swarmAccounts(c.machine);
    a.f.loop.runUntilIdle();
    ASSERT_TRUE(listing.hasError());
    try {
      std::rethrow_exception(listing.error());
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.failure);
    }
  }
}

TEST(AppNotifierAccounts, AProfileListingThatFailsAnswersUnreachable) {
  AccountsFixture a;
  auto listing = a.f.app->listClaudeProfiles("no-such-machine");
  a.f.loop.runUntilIdle();
  ASSERT_TRUE(listing.isComplete());
  EXPECT_EQ(json::serialize(listing.value()), R"({"error":"UNREACHABLE"})");
}

TEST(AppNotifierAccounts, OfferingAnAccountAnswersTheDaemonsCode) {
  struct Case {
    std::optional<std::string> code;
    const char* answer;
  } cases[] = {
      {std::nullopt, ""},
      {"NOT_FOUND", "That account’s folder is gone."},
      {"UNSUPPORTED", "Update Corvane on this computer to offer accounts."},
      {"UNKNOWN_TYPE", "Update Corvane on this computer to offer accounts."},
      {"TOO_MANY", "Too many accounts are offered. Withdraw one first."},
      {"UNREACHABLE", "Couldn’t reach this computer. Try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code.value_or("none"));
    AccountsFixture a;
    json::object reply;
    if (c.code) reply["error"] = *c.code;
    a.f.pool->replies["swarm_account_offer"] = reply;
    auto offering = a.f.app->setAccountOffered("m-local", "claude", "/h/p1", true);
    a.f.loop.runUntilIdle();
    ASSERT_TRUE(offering.isComplete());
    EXPECT_EQ(offering.value(), c.answer);
    EXPECT_EQ(json::serialize(a.conn("m-local").requests.back().payload),
              R"({"engine":"claude","path":"/h/p1","offered":true})");
  }
  AccountsFixture a;
  auto elsewhere = a.f.app->setAccountOffered("m1", "claude", "/h/p1", true);
  a.f.loop.runUntilIdle();
  EXPECT_EQ(elsewhere.value(), "Accounts can be offered on their own computer only.");
}

TEST(AppNotifierAccounts, TheTeamAccountIsServedByThisComputer) {
  AccountsFixture a;
  EXPECT_TRUE(AppNotifier::teamAccountOn());
  EXPECT_EQ(a.f.app->teamAccountHere(), std::optional<std::string>("m-local"));
}

TEST(AppNotifierAccounts, AddingAClaudeAccountTakesTheFirstFreeProfileFolder) {
  json::object agent{{"id", "a1"},
                     {"sessionId", "s1"},
                     {"name", "fix-login"},
                     {"engine", "claude"},
                     {"status", "active"},
                     {"claudeHome", "/h/.claude/.corvane/claude-profiles/2"},
                     {"project", json::object{{"name", "web"}, {"cwd", "/src/web"}}}};
  AccountsFixture a(json::array{agent}, true);
  a.f.pool->replies["claude_profiles_list"] = profilesReply({
      json::object{{"path", "/h/.claude"}, {"default", true}},
      json::object{{"path", "/h/.claude/.corvane/claude-profiles/1"}},
  });
  std::vector<std::string> hints;
  a.f.app->screenHooks().paneActionHint.set([&](const std::string& text) { hints.push_back(text); });
  auto adding = a.f.app->addClaudeAccount("m-local", "a1");
  a.f.loop.runUntilIdle();
  auto again = a.f.app->addClaudeAccount("m-local", "a1");
  a.f.loop.runUntilIdle();
  ASSERT_TRUE(again.isComplete());
  EXPECT_EQ(again.value(), "A Claude account is already being added.");
  const SentRequest* create = nullptr;
  for (const SentRequest& r : a.conn("m-local").requests) {
    if (r.type == "agent_create") create = &r;
  }
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->payload.at("claudeHome"), "/h/.claude/.corvane/claude-profiles/3");
  EXPECT_EQ(create->payload.at("cwd"), "/src/web");

  json::object made = agent;
  made["id"] = "a2";
  a.conn("m-local").answer("agent_create", json::object{{"agent", made}});
  a.f.loop.runUntilIdle();
  ASSERT_TRUE(adding.isComplete());
  EXPECT_EQ(adding.value(), "");
  EXPECT_EQ(hints, std::vector<std::string>{"Run /login, then pick it again"});

  auto elsewhere = a.f.app->addClaudeAccount("m1", "a1");
  auto noFolder = a.f.app->addClaudeAccount("m-local", "unknown");
  a.f.loop.runUntilIdle();
  EXPECT_EQ(elsewhere.value(), "A Claude account can be added on this computer only.");
  EXPECT_EQ(noFolder.value(), "This corvane has no project folder to open Claude in.");
  // Nothing is left waiting on the fake connections.
  for (int i = 0; i < 3; ++i) {
    for (auto& [id, c] : a.f.pool->conns) c->timeOutHeld();
    a.f.loop.runUntilIdle();
  }
}

TEST(AppNotifierAccounts, TheTeamJoinStatusIsReadFromThisComputer) {
  struct Case {
    const char* name;
    json::object reply;
    std::optional<TeamJoinStatus> status;
  };
  const std::vector<Case> cases = {
      {"running", json::object{{"hostRunning", true}}, TeamJoinStatus{"", true}},
      {"failed", json::object{{"hostRunning", false}, {"failure", "Sign in again."}}, TeamJoinStatus{"Sign in again.", false}},
      {"no flag", json::object{{"hostRunning", "yes"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    AccountsFixture a;
    a.f.pool->replies["super_tabs"] = c.reply;
    auto reading = a.f.app->teamJoinStatus();
    a.f.loop.runUntilIdle();
    ASSERT_TRUE(reading.isComplete()) << c.name;
    EXPECT_EQ(reading.value(), c.status) << c.name;
    EXPECT_EQ(a.conn("m-local").requests.back().payload, (json::object{{"action", "teamJoinStatus"}})) << c.name;
    EXPECT_EQ(a.conn("m-local").requests.back().timeout, std::chrono::seconds(30)) << c.name;
  }
}

TEST(AppNotifierAccounts, JoinRequestsSkipAnsweredOnesAndLapseAfter900Seconds) {
  AccountsFixture a;
  auto first = a.f.app->askJoinAccount("tab-1", "Design", "u1");
  auto second = a.f.app->askJoinAccount("tab-2", "Ops", "u1");
  ASSERT_NE(a.f.app->joinAccountRequest(), nullptr);
  EXPECT_EQ(a.f.app->joinAccountRequest()->tabId, "tab-1");
  a.f.app->joinAccountRequest()->complete(true);
  ASSERT_NE(a.f.app->joinAccountRequest(), nullptr);
  EXPECT_EQ(a.f.app->joinAccountRequest()->tabId, "tab-2");
  a.f.loop.runUntilIdle();
  EXPECT_EQ(first.value(), std::optional<bool>(true));
  a.f.loop.advance(std::chrono::seconds(899));
  EXPECT_FALSE(second.isComplete());
  a.f.loop.advance(std::chrono::seconds(1));
  a.f.loop.runUntilIdle();
  ASSERT_TRUE(second.isComplete());
  EXPECT_EQ(second.value(), std::nullopt);
  EXPECT_EQ(a.f.app->joinAccountRequest(), nullptr);
}

}  // namespace
}  // namespace corvane
