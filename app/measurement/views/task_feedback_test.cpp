#include "app/measurement/views/task_feedback.h"

#include <gtest/gtest.h>

#include "app/measurement/measurement_test_support.h"
#include "app/measurement/views/measurement_views_test_support.h"
#include "ui/widgets/navigator.h"

namespace corvane {
namespace {

using namespace ui;

constexpr char kOutcomeQuestion[] = "Did you finish what you wanted?";
constexpr char kReasonQuestion[] = "How did your latest task go?";

struct FeedbackDialogFixture : testing::MeasurementViewFixture {
  FeedbackDialogFixture() {
    t.loop().setWall(testing::measurementMorning());
    m->account(ProductAccount{this, "user-1"});
    m->savedChoice(json::object{{"enabled", true}, {"revision", 1}});
    t.mount(make<Navigator>({.home = make<Builder>({.builder = [this](BuildContext& c) -> ViewPtr {
                               home = &c;
                               return SizedBox::shrink();
                             }})}));
    t.pump();
  }
  void open() {
    closed = showTaskFeedback(
        *home,
        [this] {
          ++reads;
          return preference.future();
        },
        *m,
        [this](std::string answer, std::string) {
          sent.push_back(answer);
          return readyVoid();
        });
    t.pump();
    t.pump();
  }
  void answer(json::object reply) {
    preference.complete(std::move(reply));
    t.pump();
    t.pump();
  }
  void close() {
    t.tap(t.one(t.byKey(Key("desktop-dialog-close"))));
    t.pump();
    t.pump();
  }
  int64_t measured(const std::string& measure) const {
    return testing::counterIn(*m, "ui:2026-12-14", "health_desktop_feedback_" + measure);
  }

  BuildContext* home = nullptr;
  Completer<json::object> preference;
  int reads = 0;
  std::vector<std::string> sent;
  std::optional<Future<void>> closed;
};

TEST(TaskFeedback, ShowsWhileCheckingThenTheBodyThePreferenceAsks) {
  struct Case {
    const char* name;
    std::optional<json::object> reply;  // none: the read fails
    const char* text;
    bool questions;
  } cases[] = {
      {"sharing on", json::object{{"enabled", true}}, kOutcomeQuestion, true},
      {"sharing off", json::object{{"enabled", false}}, kTaskFeedbackSharingOff, false},
      {"no enabled", json::object{}, kTaskFeedbackSharingOff, false},
      {"enabled as text", json::object{{"enabled", "true"}}, kTaskFeedbackSharingOff, false},
      {"the read failed", std::nullopt, kTaskFeedbackCheckFailed, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FeedbackDialogFixture f;
    f.open();
    EXPECT_EQ(f.t.byText("Rate task outcome").size(), 1u);
    EXPECT_EQ(f.t.byText(kTaskFeedbackChecking).size(), 1u);
    if (c.reply) {
      f.answer(*c.reply);
    } else {
      f.preference.fail(std::runtime_error("offline"));
      f.t.pump();
      f.t.pump();
    }
    EXPECT_EQ(f.t.byText(c.text).size(), 1u);
    EXPECT_EQ(f.t.byText(kReasonQuestion).size(), c.questions ? 1u : 0u);
    EXPECT_EQ(f.measured("outcome_shown"), c.questions ? 1 : 0);
    EXPECT_EQ(f.reads, 1);
    f.close();
    ASSERT_TRUE(f.closed->isComplete());
  }
}

TEST(TaskFeedback, ClosingCountsTheUnansweredQuestionsAsDismissed) {
  FeedbackDialogFixture f;
  f.open();
  f.answer(json::object{{"enabled", true}});
  f.t.tap(f.t.one(f.t.byKey(Key("feedback-completed"))));
  f.t.pump();
  f.t.pump();
  EXPECT_EQ(f.sent, std::vector<std::string>{"completed"});
  f.close();
  EXPECT_EQ(f.measured("outcome_shown"), 1);
  EXPECT_EQ(f.measured("reason_shown"), 1);
  EXPECT_EQ(f.measured("outcome_answered"), 1);
  EXPECT_EQ(f.measured("outcome_dismissed"), 0);
  EXPECT_EQ(f.measured("reason_dismissed"), 1);
  EXPECT_EQ(f.reads, 1);
}

}  // namespace
}  // namespace corvane
