#include "app/measurement/product_connections.h"

#include <gtest/gtest.h>

#include "app/measurement/measurement_test_support.h"

namespace corvane {
namespace {

class ProductConnectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m = testing::makeTestMeasurement(loop);
    c = std::make_unique<ProductConnections>(*m);
    m->account(ProductAccount{this, "user-1"});
    m->savedChoice(json::object{{"enabled", true}, {"revision", 1}});
  }
  void TearDown() override { c.reset(); }
  int64_t count(const std::string& name) const { return testing::counterIn(*m, "ui:2026-12-14", name); }

  FakeLoop loop;
  std::unique_ptr<ProductMeasurement> m;
  std::unique_ptr<ProductConnections> c;
};

TEST_F(ProductConnectionsTest, AutomaticAttempts) {
  c->status("m1", false, true, std::nullopt, false);
  c->refused("m1", "connect_error_unlinked");
  c->refused("m1", "connect_error_auth");  // the first reason wins
  c->status("m1", false, false, std::nullopt, false);
  EXPECT_EQ(count("ui_desktop_connect_auto_started"), 1);
  EXPECT_EQ(count("ui_desktop_connect_auto_failed"), 1);
  EXPECT_EQ(count("ui_desktop_connect_auto_under_1s"), 1);
  EXPECT_EQ(count("health_desktop_connect_error_unlinked"), 1);
  EXPECT_EQ(count("health_desktop_connect_error_auth"), 0);

  c->status("m2", false, true, std::nullopt, false);
  c->status("m2", true, false, std::nullopt, false);
  EXPECT_EQ(count("ui_desktop_connect_auto_ok"), 1);
}

TEST_F(ProductConnectionsTest, ManualAttemptOwnsTheMachine) {
  c->status("m1", false, true, std::nullopt, false);
  auto finish = c->manual("m1");
  EXPECT_EQ(count("ui_desktop_connect_auto_cancelled"), 1);
  EXPECT_EQ(count("ui_desktop_connect_user_started"), 1);
  c->status("m1", false, true, std::nullopt, false);
  c->status("m1", false, false, "connect_error_offline", false);
  EXPECT_EQ(count("ui_desktop_connect_auto_started"), 1);
  c->refused("m1", "connect_error_timeout");
  finish(ProductOutcome::failed);
  finish(ProductOutcome::failed);
  EXPECT_EQ(count("ui_desktop_connect_user_failed"), 1);
  EXPECT_EQ(count("health_desktop_connect_error_timeout"), 1);
}

TEST_F(ProductConnectionsTest, SixtyFifthMachineOverflowsAndSharingOffDropsAttempts) {
  for (int i = 0; i < 65; ++i) c->status("m" + std::to_string(i), false, true, std::nullopt, false);
  EXPECT_EQ(count("health_desktop_observation_overflow"), 1);
  m->savedChoice(json::object{{"enabled", false}, {"revision", 2}});
  m->savedChoice(json::object{{"enabled", true}, {"revision", 3}});
  c->status("m0", false, false, "connect_error_offline", false);
  EXPECT_EQ(count("ui_desktop_connect_auto_failed"), 0);
  EXPECT_EQ(count("health_desktop_connect_error_offline"), 0);
}

}  // namespace
}  // namespace corvane
