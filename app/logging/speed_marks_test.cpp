#include "app/logging/speed_marks.h"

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

TEST(SpeedMarks, AtMost64LinesWaitForTheLog) {
  FakeLoop loop;
  setAppLog(nullptr);
  SpeedMarks::start();  // line 1
  for (int i = 2; i <= 65; ++i) SpeedMarks::launch("step " + std::to_string(i));
  auto log = std::make_shared<testing::RecordingAppLog>();
  setAppLog(log);
  SpeedMarks::launch("after");
  setAppLog(nullptr);
  ASSERT_EQ(log->lines.size(), 65u);
  EXPECT_EQ(log->lines[0].message, "launch step=started ms=0");
  EXPECT_EQ(log->lines[63].message, "launch step=step_64 ms=0");  // step 65 was lost
  EXPECT_EQ(log->lines[64].message, "launch step=after ms=0");
}

TEST(SpeedMarks, MessageImageAndFirstChatLines) {
  FakeLoop loop;
  auto log = std::make_shared<testing::RecordingAppLog>();
  setAppLog(log);
  SpeedMarks::start();
  EXPECT_TRUE(SpeedMarks::awaitingFirstChat());
  SpeedMarks::firstChat();
  EXPECT_FALSE(SpeedMarks::awaitingFirstChat());
  SpeedMarks::messages("Older", 120, 50, 180);
  SpeedMarks::image(9, 2048);
  SpeedMarks::image(4);
  SpeedMarks::start();  // lets every step be written once more
  EXPECT_TRUE(SpeedMarks::awaitingFirstChat());
  setAppLog(nullptr);
  std::vector<std::string> lines;
  for (const auto& l : log->lines) lines.push_back(l.message);
  EXPECT_EQ(lines, (std::vector<std::string>{"launch step=started ms=0", "launch step=first_chat_painted ms=0",
                                             "messages kind=older rows=50 request_ms=120 total_ms=180",
                                             "image ok=true bytes=2048 ms=9", "image ok=false bytes=0 ms=4",
                                             "launch step=started ms=0"}));
}

}  // namespace
}  // namespace corvane
