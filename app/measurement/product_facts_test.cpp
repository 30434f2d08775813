#include <gtest/gtest.h>

#include "app/measurement/measurement_test_support.h"
#include "app/measurement/product_measurement.h"

namespace corvane {
namespace {

constexpr char kUi[] = "ui:2026-12-14";
constexpr char kSetup[] = "setup:2026-12-14";

class ProductFactsTest : public testing::MeasurementTest {};

TEST_F(ProductFactsTest, FirstRunStagesOnceEachAndOnlyForTheFirstRunAgent) {
  signIn();
  m->firstRunStarted();
  m->firstRunResponse("m1", "a1");  // before ready and work: nothing
  m->firstRunReady("m1", "a1");
  m->firstRunResponse("m1", "a1");  // before work: nothing
  m->firstRunWork("m1", "other");   // not the first-run agent
  EXPECT_EQ(count(kUi, "health_desktop_first_run_work"), 0);
  m->firstRunWork("m1", "a1");
  pass(90s);
  m->firstRunResponse("m1", "a1");
  m->firstRunResponse("m1", "a1");
  m->firstRunStarted();  // a start exists already
  for (const char* stage : {"started", "ready", "work", "response", "response_1m_to_5m"}) {
    EXPECT_EQ(count(kUi, std::string("health_desktop_first_run_") + stage), 1) << stage;
  }
}

TEST_F(ProductFactsTest, AFirstRunStartedBeforeTheSavedChoiceIsResumedWhenItArrives) {
  m->account(ProductAccount{this, "user-1"});
  m->firstRunStarted();
  m->firstRunReady("m1", "a1");
  EXPECT_EQ(count(kUi, "health_desktop_first_run_started"), 0);
  m->savedChoice(json::object{{"enabled", true}, {"revision", 2}});
  EXPECT_EQ(count(kUi, "health_desktop_first_run_started"), 1);
  EXPECT_EQ(count(kUi, "health_desktop_first_run_ready"), 1);
  m->firstRunWork("m1", "a1");
  EXPECT_EQ(count(kUi, "health_desktop_first_run_work"), 1);
}

TEST_F(ProductFactsTest, FirstRunStagesEndADayAfterTheStart) {
  signIn();
  m->firstRunStarted();
  pass(std::chrono::hours(25));
  m->firstRunReady("m1", "a1");
  EXPECT_EQ(count("ui:2026-12-14", "health_desktop_first_run_ready"), 0);
  EXPECT_EQ(count("ui:2026-12-15", "health_desktop_first_run_ready"), 0);
}

TEST_F(ProductFactsTest, SetupFactsOpenOneFlowPerStepAndEndItByState) {
  using F = ProductMeasurement::SetupFacts;
  m->setupFacts(F{{ProductFlow::setup, "running"}, {ProductFlow::setupTmux, "missing"},
                  {ProductFlow::signIn, "running"}});  // not a set-up step
  m->setupFacts(F{{ProductFlow::setup, "running"}, {ProductFlow::setupTmux, "missing"}});
  EXPECT_EQ(count(kSetup, "setup_desktop_setup_started"), 1);
  EXPECT_EQ(count(kSetup, "setup_desktop_setup_tmux_started"), 1);
  EXPECT_EQ(count(kSetup, "setup_desktop_setup_tmux_missing"), 1);
  EXPECT_EQ(count(kSetup, "setup_desktop_sign_in_started"), 0);
  pass(3s);
  m->setupFacts(F{{ProductFlow::setup, "ready"}, {ProductFlow::setupTmux, "unavailable"},
                  {ProductFlow::setupClipboard, "weird"}});
  EXPECT_EQ(count(kSetup, "setup_desktop_setup_ok"), 1);
  EXPECT_EQ(count(kSetup, "setup_desktop_setup_1s_to_10s"), 1);
  EXPECT_EQ(count(kSetup, "setup_desktop_setup_tmux_failed"), 1);
  EXPECT_EQ(count(kSetup, "setup_desktop_setup_clipboard_started"), 0);
  EXPECT_EQ(m->openFlows(), 0u);
  // Missing again after it ended counts again.
  m->setupFacts(F{{ProductFlow::setupTmux, "missing"}});
  EXPECT_EQ(count(kSetup, "setup_desktop_setup_tmux_missing"), 2);
}

TEST_F(ProductFactsTest, SetupFactsWaitForTheSharingChoice) {
  m->setSignedOutSharing(false).ignore();
  m->setupFacts({{ProductFlow::setupCorvane, "running"}});
  EXPECT_TRUE(m->bucketKeys().empty());
  m->setSignedOutSharing(true).ignore();
  EXPECT_EQ(count(kSetup, "setup_desktop_setup_corvane_started"), 1);
}

TEST_F(ProductFactsTest, SetupShownIsAMilestoneOnce) {
  m->setupShown();
  m->setupHidden();
  m->setupShown();
  EXPECT_EQ(count(kSetup, "setup_desktop_funnel_setup_seen"), 1);
}

TEST_F(ProductFactsTest, SetupDownloadsAndSignInEnds) {
  m->setupDownload("claude");
  m->setupDownload("claude", true, 90s);
  m->setupDownload("codex", false);
  m->setupDownload("vim", true, 1s);
  m->signInEnded("timeout");
  EXPECT_EQ(count(kSetup, "setup_desktop_agent_download_claude_started"), 1);
  EXPECT_EQ(count(kSetup, "setup_desktop_agent_download_claude_ok"), 1);
  EXPECT_EQ(count(kSetup, "setup_desktop_agent_download_claude_1m_to_5m"), 1);
  EXPECT_EQ(count(kSetup, "setup_desktop_agent_download_codex_failed"), 1);
  EXPECT_EQ(count(kSetup, "setup_desktop_agent_download_codex_under_1m"), 1);
  EXPECT_EQ(count(kSetup, "setup_desktop_sign_in_reason_timeout"), 1);
  EXPECT_EQ(m->bucket(kSetup).size(), 6u);
  // Once the account shares in "ui", sign-in ends are not counted.
  signIn();
  m->signInEnded("timeout");
  EXPECT_EQ(count(kSetup, "setup_desktop_sign_in_reason_timeout"), 1);
}

TEST_F(ProductFactsTest, PhoneCountersNeedSharingAndAKnownReason) {
  m->phoneOfferSkipped("has_phone");  // not signed in
  signIn();
  m->phoneOfferSkipped("has_phone");
  m->phoneOfferSkipped("bored");
  m->addPhoneOpened(AddPhoneOpening::titlebar);
  m->addPhonePaired(AddPhoneOpening::titlebar);
  EXPECT_EQ(count(kUi, "ui_desktop_phone_offer_skipped_has_phone"), 1);
  EXPECT_EQ(count(kUi, "ui_desktop_phone_offer_skipped_bored"), 0);
  EXPECT_EQ(count(kUi, "ui_desktop_add_phone_titlebar"), 1);
  EXPECT_EQ(count(kUi, "ui_desktop_add_phone_paired_titlebar"), 1);
  EXPECT_EQ(count(kUi, "health_desktop_collector_days"), 1);
}

TEST_F(ProductFactsTest, AnObserverCountsOnlyInItsOwnGeneration) {
  signIn();
  auto shown = m->observer("feedback_outcome_shown");
  shown();
  EXPECT_EQ(count(kUi, "health_desktop_feedback_outcome_shown"), 1);
  signIn("user-2");
  shown();
  EXPECT_EQ(count(kUi, "health_desktop_feedback_outcome_shown"), 0);
}

TEST(ProductHealthVocabulary, LevelsOfTheMeasures) {
  EXPECT_EQ(healthMeasureVocabulary("frame_slow_raster"), 2);
  EXPECT_EQ(healthMeasureVocabulary("first_run_response_over_5m"), 5);
  EXPECT_EQ(healthMeasureVocabulary("shared_invites_refused"), 5);
  EXPECT_EQ(healthMeasureVocabulary("frame_under_16ms"), 1);
}

}  // namespace
}  // namespace corvane
