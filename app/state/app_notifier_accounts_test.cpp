#include <gtest/gtest.h>

#include "app/state/app_notifier.h"
#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

// This computer ("m-local") and another machine ("m1"), both connected.
struct AccountsFixture {
  AccountsFixture() {
    f.service->list({listedMachine("m-local", "online", "0123456789abcdef"), listedMachine("m1")});
    f.started();
    f.connectAll();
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

}  // namespace
}  // namespace corvane
