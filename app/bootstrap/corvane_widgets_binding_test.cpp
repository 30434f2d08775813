#include "app/bootstrap/corvane_widgets_binding.h"

#include <gtest/gtest.h>

#include "app/logging/log_test_support.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;

TEST(CorvaneWidgetsBinding, WritesEachBuildFailureToTheAppLog) {
  auto log = std::make_shared<corvane::testing::RecordingAppLog>();
  std::shared_ptr<AppLog> previous = setAppLog(log);
  {
    ViewTester t({300, 300}, [] { return std::make_unique<CorvaneWidgetsBinding>(); });
    t.mount(make<Builder>({[](BuildContext&) -> ViewPtr { throw std::runtime_error("boom"); }}));
    t.pump();
    EXPECT_EQ(t.buildFailures().size(), 1u);
  }
  setAppLog(previous);
  ASSERT_EQ(log->lines.size(), 1u);
  EXPECT_EQ(log->lines[0].level, AppLogLevel::Error);
  EXPECT_EQ(log->lines[0].category, "ui");
  EXPECT_EQ(log->lines[0].message, "build of Builder failed");
  EXPECT_EQ(log->lines[0].error, "boom");
}

}  // namespace
}  // namespace corvane
