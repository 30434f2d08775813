#include "app/bootstrap/speed_marks.h"

#include <gtest/gtest.h>

#include "app/logging/log_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(SpeedMarks, StepNamesAreCleaned) {
  struct Case {
    const char* step;
    const char* name;
  } cases[] = {
      {"settings loaded", "settings_loaded"},
      {"Window  Shown", "window_shown"},
      {"first\tscreen built", "first_screen_built"},
      {"signed-in check", "signed-in_check"},
      {"größe!?", "gre"},
      {"a very long step name that goes on and on", "a_very_long_step_name_that_goes_"},
  };
  for (const auto& c : cases) EXPECT_EQ(SpeedMarks::cleanName(c.step), c.name) << c.step;
}

TEST(SpeedMarks, MarksBeforeTheLogExistAreWrittenInOrderWithTheNext) {
  FakeLoop loop;
  setAppLog(nullptr);
  SpeedMarks::start();
  loop.advance(12ms);
  SpeedMarks::launch("settings loaded");
  SpeedMarks::launch("settings loaded");
  auto log = std::make_shared<testing::RecordingAppLog>();
  setAppLog(log);
  EXPECT_TRUE(log->lines.empty());
  loop.advance(30ms);
  SpeedMarks::launch("window configured");
  setAppLog(nullptr);
  std::vector<std::string> lines;
  for (const auto& l : log->lines) {
    EXPECT_EQ(l.level, AppLogLevel::Debug);
    EXPECT_EQ(l.category, "speed");
    lines.push_back(l.message);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"launch step=started ms=0", "launch step=settings_loaded ms=12",
                                             "launch step=window_configured ms=42"}));
}

}  // namespace
}  // namespace corvane
