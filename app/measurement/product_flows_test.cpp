#include <gtest/gtest.h>

#include "app/measurement/product_measurement.h"
#include "app/measurement/measurement_test_support.h"

namespace corvane {
namespace {

class ProductFlowsTest : public testing::MeasurementTest {};

TEST_F(ProductFlowsTest, SignInWhileSignedOutCountsInSetup) {
  auto finish = m->begin(ProductFlow::signIn);
  EXPECT_EQ(count("setup:2026-12-14", "setup_desktop_sign_in_started"), 1);
  EXPECT_EQ(count("setup:2026-12-14", "setup_desktop_funnel_sign_in_seen"), 1);
  pass(2500ms);
  finish(ProductOutcome::ok);
  finish(ProductOutcome::ok);  // once only
  EXPECT_EQ(count("setup:2026-12-14", "setup_desktop_sign_in_ok"), 1);
  EXPECT_EQ(count("setup:2026-12-14", "setup_desktop_sign_in_1s_to_10s"), 1);
  // A flow past position 4 is not measured while signed out.
  m->begin(ProductFlow::updateCheck)(ProductOutcome::ok);
  EXPECT_EQ(count("setup:2026-12-14", "setup_desktop_update_check_started"), 0);
}

TEST_F(ProductFlowsTest, FinisherAfterAnAccountSwitchCountsNothing) {
  signIn();
  auto finish = m->begin(ProductFlow::remoteConnect);
  EXPECT_EQ(count("ui:2026-12-14", "ui_desktop_remote_connect_started"), 1);
  signIn("user-2");
  finish(ProductOutcome::failed);
  EXPECT_EQ(count("ui:2026-12-14", "ui_desktop_remote_connect_failed"), 0);
  EXPECT_EQ(m->openFlows(), 0u);
}

TEST_F(ProductFlowsTest, BoundedFlowsLeftOpenEndUnknownAtAFlush) {
  signIn();
  m->begin(ProductFlow::workspaceConnect);
  m->begin(ProductFlow::phoneOffer);  // unbounded
  pass(901s);
  m->flush().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(m->openFlows(), 1u);
  // Without a ui sender the counters wait in the pending report.
  auto pending = m->pendingReport("ui");
  ASSERT_TRUE(pending);
  const auto& counters = pending->at("counters").as_object();
  EXPECT_EQ(counters.at("ui_desktop_workspace_connect_unknown"), 1);
  EXPECT_FALSE(counters.contains("ui_desktop_phone_offer_unknown"));
}

TEST_F(ProductFlowsTest, SixtyFifthOpenFlowIsNotMeasured) {
  signIn();
  for (int i = 0; i < 64; ++i) m->begin(ProductFlow::viewerOpen);
  m->begin(ProductFlow::viewerOpen);
  EXPECT_EQ(m->openFlows(), 64u);
  EXPECT_EQ(count("ui:2026-12-14", "ui_desktop_viewer_open_started"), 64);
  EXPECT_EQ(count("ui:2026-12-14", "health_desktop_observation_overflow"), 1);
}

TEST_F(ProductFlowsTest, MilestonesOncePerScope) {
  signIn();
  m->milestone("funnel_workspace_ready");
  pass(400s);
  m->milestone("funnel_first_response");
  m->milestone("funnel_first_response");
  EXPECT_EQ(count("ui:2026-12-14", "health_desktop_funnel_first_response"), 1);
  EXPECT_EQ(count("ui:2026-12-14", "health_desktop_first_response_over_5m"), 1);
  EXPECT_EQ(count("ui:2026-12-14", "health_desktop_collector_days"), 1);
}

TEST_F(ProductFlowsTest, SharedInvitesAndStartup) {
  signIn();
  m->sharedInvites(3, 0);
  EXPECT_EQ(count("ui:2026-12-14", "health_desktop_shared_invites_sent"), 3);
  EXPECT_EQ(count("ui:2026-12-14", "health_desktop_shared_invites_refused"), 0);
  m->sharedInvites(5000, 0);
  EXPECT_EQ(count("ui:2026-12-14", "health_desktop_shared_invites_sent"), 1000);
  m->observedStartup(1500ms);
  EXPECT_EQ(count("ui:2026-12-14", "ui_desktop_app_start_1s_to_10s"), 1);
}

TEST(ProductVocabulary, LongerFlowKeysWin) {
  struct Case {
    const char* name;
    int level;
  };
  const Case cases[] = {
      {"ui_desktop_phone_offer_returning_ok", 6}, {"ui_desktop_phone_offer_started", 3},
      {"ui_desktop_agent_import_ok", 7},          {"ui_desktop_add_phone_menu", 3},
      {"ui_desktop_add_phone_paired_menu", 6},    {"health_desktop_first_run_started", 5},
      {"ui_desktop_sign_in_ok", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(vocabularyOf(c.name), c.level) << c.name;
}

}  // namespace
}  // namespace corvane
