#include "app/super_tabs/super_tab_account_keys.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "app/core/memory_store_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(SwarmAccountKeysTest, KeyAccounts) {
  struct Case {
    const char* key;
    std::optional<std::string> account;
  };
  const Case cases[] = {
      {"super_tab.p1.t1", "p1"},
      {"super_tab.hidden.p1", "p1"},
      {"super_tab.personal.p1", "p1"},
      {"super_tab.repos.p1", "p1"},
      {"super_tab.scope.p1.x", "p1"},
      {"super_tab.launch.p1.t1.c1", "p1"},
      {"super_tab.launch.p1.t1", "p1"},
      // A scope key without a further part has the form of a local state.
      {"super_tab.scope.p1", "scope"},
      {"super_tab.scope.p1.x.y", std::nullopt},
      {"super_tab.launch.p1", "launch"},
      {"super_tab.view.p1.t1", std::nullopt},
      {"super_tab.views.p1", std::nullopt},
      {"super_tab.saved_by", std::nullopt},
      {"super_tab.signed_out", std::nullopt},
      {"super_tab.p1.t1.x", std::nullopt},
      {"super_tab.p1", std::nullopt},
      {"other.p1.t1", std::nullopt},
      {"super_tabs.p1.t1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(swarmKeyAccount(c.key), c.account) << c.key;
}

class SignedOutTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  test_support::MemoryStore store;

  void forget(std::optional<std::string> account, std::optional<std::string> leaving) {
    auto done = forgetSwarmAccounts(store, std::move(account), std::move(leaving));
    loop.runUntilIdle();
    ASSERT_TRUE(done.isComplete());
    EXPECT_FALSE(done.hasError());
  }
  std::string stored() { return store.values.count(kSwarmSignedOutKey) ? store.values[kSwarmSignedOutKey] : "-"; }
};

TEST_F(SignedOutTest, LeavingMovesToTheEndAndTheBoundAccountLeaves) {
  store.values[kSwarmSignedOutKey] = R"(["a",1,"b","c"])";
  forget("c", "a");
  EXPECT_EQ(stored(), R"(["b","a"])");
  // Leaving as the bound account is not recorded.
  forget("b", "b");
  EXPECT_EQ(stored(), R"(["a"])");
  forget("a", std::nullopt);
  EXPECT_EQ(stored(), "-");
}

TEST_F(SignedOutTest, UnreadableListCountsAsEmptyAndSixteenStay) {
  store.values[kSwarmSignedOutKey] = "{not json";
  forget(std::nullopt, "x");
  EXPECT_EQ(stored(), R"(["x"])");
  for (int i = 0; i < 20; ++i) forget(std::nullopt, "a" + std::to_string(i));
  boost::json::value list = boost::json::parse(stored());
  ASSERT_EQ(list.as_array().size(), kSwarmSignedOutKept);
  EXPECT_EQ(list.as_array().front(), "a4");
  EXPECT_EQ(list.as_array().back(), "a19");
}

TEST(SwarmAccountStorageTest, RefusedAccountsAreNotWritten) {
  FakeLoop loop;
  test_support::MemoryStore store;
  SwarmAccountStorage storage(store, [](const std::string& account) { return account == "p1"; });
  storage.write("super_tab.p1.t1", "mine").ignore();
  auto late = storage.write("super_tab.p2.t1", "old account");
  storage.write("super_tab.views.p2", "no account").ignore();
  EXPECT_TRUE(late.isComplete());
  EXPECT_FALSE(late.hasError());
  EXPECT_EQ(store.values.count("super_tab.p2.t1"), 0u);
  EXPECT_EQ(store.values["super_tab.p1.t1"], "mine");
  EXPECT_EQ(store.values["super_tab.views.p2"], "no account");
}

}  // namespace
}  // namespace corvane
