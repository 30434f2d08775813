#include "app/settings/experimental_features_store.h"

#include <gtest/gtest.h>

#include <deque>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;

// Reads and writes wait until the test answers them.
class HeldTransport final : public ExperimentalSettingsTransport {
 public:
  std::deque<Completer<json::object>> reads;
  std::deque<Completer<json::object>> writes;
  std::vector<std::string> written;  // "account feature enabled"

  Future<json::object> read() override {
    reads.emplace_back();
    return reads.back().future();
  }
  Future<json::object> write(std::string accountId, ExperimentalFeature feature, bool enabled) override {
    written.push_back(accountId + " " + std::string(experimentalFeatureWireKey(feature)) + " " +
                      (enabled ? "true" : "false"));
    writes.emplace_back();
    return writes.back().future();
  }
  void answerRead(json::object reply) {
    auto c = std::move(reads.front());
    reads.pop_front();
    c.complete(std::move(reply));
  }
  void failRead() {
    auto c = std::move(reads.front());
    reads.pop_front();
    c.completeError(std::make_exception_ptr(std::runtime_error("offline")));
  }
};

json::object reply(std::string account, int64_t revision, json::object features,
                   std::optional<json::value> available = std::nullopt) {
  json::object r{{"accountId", account}, {"revision", revision}, {"features", std::move(features)}};
  if (available) r["available"] = *available;
  return r;
}

class ExperimentalFeaturesStoreTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ValueNotifier<bool> seen{true};
  HeldTransport transport;
  ExperimentalFeaturesStore store{300s, &seen};
  int notified = 0;
  ListenerSubscription sub{store, [this] { ++notified; }};

  void loadWith(json::object features) {
    store.bind("acc", &transport);
    loop.runUntilIdle();
    transport.answerRead(reply("acc", 1, std::move(features)));
    loop.runUntilIdle();
  }
};

TEST_F(ExperimentalFeaturesStoreTest, BeforeTheFirstReplyNothingIsEnabledAndAllIsAvailable) {
  store.bind("acc", &transport);
  for (ExperimentalFeature f : kExperimentalFeatures) {
    EXPECT_FALSE(store.enabled(f));
    EXPECT_EQ(store.choice(f), std::nullopt);
    EXPECT_TRUE(store.isAvailable(f));
  }
}

TEST_F(ExperimentalFeaturesStoreTest, RepliesAreCheckedBeforeTheyApply) {
  struct Case {
    const char* name;
    json::object reply;
    bool applied;
  };
  const json::object ok{{"share_button", true}};
  Case cases[] = {
      {"valid", reply("acc", 2, ok), true},
      {"another account", reply("other", 2, ok), false},
      {"negative revision", reply("acc", -1, ok), false},
      {"revision not an integer", json::object{{"accountId", "acc"}, {"revision", 2.5}, {"features", ok}}, false},
      {"features not an object", json::object{{"accountId", "acc"}, {"revision", 2}, {"features", json::array{}}},
       false},
      {"a known key that is not a boolean", reply("acc", 2, {{"share_button", "yes"}}), false},
      {"unknown keys are ignored", reply("acc", 2, {{"share_button", true}, {"new_thing", "x"}}), true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExperimentalFeaturesStore fresh(0s);
    HeldTransport t;
    fresh.bind("acc", &t);
    loop.runUntilIdle();
    t.answerRead(c.reply);
    loop.runUntilIdle();
    EXPECT_EQ(fresh.loaded(), c.applied);
    EXPECT_EQ(fresh.enabled(ExperimentalFeature::shareButton), c.applied);
    EXPECT_EQ(fresh.failureText().has_value(), !c.applied);
    if (!c.applied) {
      EXPECT_EQ(*fresh.failureText(), kExperimentalReadFailure);
    }
  }
}

TEST_F(ExperimentalFeaturesStoreTest, AvailabilityFollowsFeaturesAndTheAvailableMap) {
  store.bind("acc", &transport);
  loop.runUntilIdle();
  transport.answerRead(reply("acc", 1, {{"share_button", true}, {"agent_messages", false}, {"agents_tell_agents", true}},
                             json::object{{"agents_tell_agents", false}, {"share_button", "junk"}}));
  loop.runUntilIdle();
  struct Case {
    ExperimentalFeature f;
    bool choice;
    bool available;
  } cases[] = {
      {ExperimentalFeature::shareButton, true, true},
      {ExperimentalFeature::agentMessages, false, true},
      {ExperimentalFeature::agentsTellAgents, true, false},
      {ExperimentalFeature::focusBarCreature, false, false},  // absent: not offered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(experimentalFeatureWireKey(c.f)));
    EXPECT_EQ(store.choice(c.f), c.choice);
    EXPECT_EQ(store.isAvailable(c.f), c.available);
  }
}

TEST_F(ExperimentalFeaturesStoreTest, AnOlderRevisionChangesNothingAndIsNoFailure) {
  store.bind("acc", &transport);
  loop.runUntilIdle();
  transport.answerRead(reply("acc", 5, {{"share_button", true}}));
  loop.runUntilIdle();
  notified = 0;
  store.refresh().ignore();
  transport.answerRead(reply("acc", 4, {{"share_button", false}}));
  loop.runUntilIdle();
  EXPECT_TRUE(store.enabled(ExperimentalFeature::shareButton));
  EXPECT_FALSE(store.failureText());
  EXPECT_EQ(notified, 0);
}

TEST_F(ExperimentalFeaturesStoreTest, AFailedReadKeepsTheValuesAndTheNextTickRetries) {
  loadWith({{"share_button", true}});
  store.refresh().ignore();
  transport.failRead();
  loop.runUntilIdle();
  EXPECT_TRUE(store.enabled(ExperimentalFeature::shareButton));
  EXPECT_EQ(store.failureText(), kExperimentalReadFailure);
  loop.advance(30s);
  EXPECT_EQ(transport.reads.size(), 1u);
}

TEST_F(ExperimentalFeaturesStoreTest, ALoadedStorePollsEveryIntervalOnThirtySecondTicks) {
  loadWith({});
  loop.advance(270s);
  EXPECT_TRUE(transport.reads.empty());
  loop.advance(30s);
  EXPECT_EQ(transport.reads.size(), 1u);
}

TEST_F(ExperimentalFeaturesStoreTest, APollDueWhileHiddenReadsOnceSeenAgain) {
  loadWith({});
  seen.setValue(false);
  loop.advance(300s);
  EXPECT_TRUE(transport.reads.empty());
  seen.setValue(true);
  EXPECT_EQ(transport.reads.size(), 1u);
  transport.answerRead(reply("acc", 2, {}));
  loop.runUntilIdle();
  seen.setValue(false);
  seen.setValue(true);
  EXPECT_TRUE(transport.reads.empty());
}

TEST_F(ExperimentalFeaturesStoreTest, WithoutAPollIntervalItReadsOnceOnBinding) {
  ExperimentalFeaturesStore once(0s);
  once.bind("acc", &transport);
  loop.runUntilIdle();
  transport.answerRead(reply("acc", 1, {}));
  loop.advance(3600s);
  EXPECT_TRUE(transport.reads.empty());
}

TEST_F(ExperimentalFeaturesStoreTest, BindingTheSameAgainChangesNothingAndAnotherAccountStartsOver) {
  loadWith({{"share_button", true}});
  notified = 0;
  store.bind("acc", &transport);
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(transport.reads.empty());
  store.bind("other", &transport);
  EXPECT_FALSE(store.loaded());
  EXPECT_EQ(store.choice(ExperimentalFeature::shareButton), std::nullopt);
  EXPECT_EQ(transport.reads.size(), 1u);
  store.bind(std::nullopt, &transport);
  EXPECT_FALSE(store.loaded());
  // The read for "other" answers after the account went: dropped.
  transport.answerRead(reply("other", 1, {{"share_button", true}}));
  loop.runUntilIdle();
  EXPECT_FALSE(store.loaded());
}

TEST_F(ExperimentalFeaturesStoreTest, OneWriteAtATimeAndItsReplyIsApplied) {
  loadWith({{"share_button", false}});
  store.set(ExperimentalFeature::shareButton, true).ignore();
  store.set(ExperimentalFeature::agentMessages, true).ignore();
  EXPECT_EQ(transport.written, std::vector<std::string>{"acc share_button true"});
  EXPECT_EQ(store.writingFeature(), ExperimentalFeature::shareButton);
  EXPECT_FALSE(store.enabled(ExperimentalFeature::shareButton));
  // No read starts while writing.
  store.refresh().ignore();
  EXPECT_TRUE(transport.reads.empty());
  transport.writes.front().complete(reply("acc", 2, {{"share_button", true}}));
  loop.runUntilIdle();
  EXPECT_TRUE(store.enabled(ExperimentalFeature::shareButton));
  EXPECT_EQ(store.writingFeature(), std::nullopt);
}

TEST_F(ExperimentalFeaturesStoreTest, AWriteMakesAReadInFlightCountForNothing) {
  loadWith({{"share_button", false}});
  store.refresh().ignore();
  store.set(ExperimentalFeature::shareButton, true).ignore();
  transport.writes.front().complete(reply("acc", 3, {{"share_button", true}}));
  loop.runUntilIdle();
  transport.answerRead(reply("acc", 4, {{"share_button", false}}));
  loop.runUntilIdle();
  EXPECT_TRUE(store.enabled(ExperimentalFeature::shareButton));
}

TEST_F(ExperimentalFeaturesStoreTest, AFailedWriteKeepsTheChoiceAndNamesTheFeature) {
  loadWith({{"share_button", false}});
  store.set(ExperimentalFeature::shareButton, true).ignore();
  transport.writes.front().completeError(std::make_exception_ptr(std::runtime_error("500")));
  loop.runUntilIdle();
  EXPECT_FALSE(store.enabled(ExperimentalFeature::shareButton));
  EXPECT_EQ(store.failureText(), kExperimentalWriteFailure);
  EXPECT_EQ(store.failedFeature(), ExperimentalFeature::shareButton);
}

TEST_F(ExperimentalFeaturesStoreTest, NothingFiresAfterDispose) {
  loadWith({});
  store.dispose();
  loop.advance(600s);
  EXPECT_TRUE(transport.reads.empty());
  store.bind("other", &transport);
  EXPECT_TRUE(transport.reads.empty());
}

}  // namespace
}  // namespace corvane
