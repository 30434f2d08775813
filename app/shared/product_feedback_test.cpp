#include "app/shared/product_feedback.h"

#include <gtest/gtest.h>

#include <regex>

#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;

// A feedback control whose sends wait for the test.
struct FeedbackFixture {
  // Declared before the tester, which disposes the control on teardown.
  ValueNotifier<bool> shown{true};
  std::vector<std::pair<std::string, std::string>> sends;  // answer, receipt
  std::vector<Completer<void>> pending;
  int onShown = 0, onAnswered = 0, onDismissed = 0;
  ViewTester t{{800, 400}};

  FeedbackFixture() {
    t.mount(make<ListenableBuilder>({.listenable = &shown, .builder = [this](BuildContext&, const ViewPtr&) -> ViewPtr {
      if (!shown.value()) return SizedBox::shrink();
      return make<Align>({.alignment = Alignment::topLeft(),
                          .child = make<ProductFeedback>({.send =
                                                              [this](std::string a, std::string id) {
                                                                sends.emplace_back(a, id);
                                                                pending.emplace_back();
                                                                return pending.back().future();
                                                              },
                                                          .onShown = [this] { ++onShown; },
                                                          .onAnswered = [this] { ++onAnswered; },
                                                          .onDismissed = [this] { ++onDismissed; }})});
    }}));
    t.pump();
  }
  void press(const std::string& key) {
    t.tap(t.one(t.byKey(Key("feedback-" + key))));
    t.pump();
  }
  void finish(bool ok) {
    if (ok) {
      pending.back().complete();
    } else {
      pending.back().fail(std::runtime_error("Feedback was not accepted"));
    }
    t.pump();
    t.pump();
  }
  std::vector<std::string> enabledAnswers() {
    std::vector<std::string> out;
    for (const char* k : {"useful", "could_not_finish", "slow", "confusing", "missing_feature"}) {
      size_t before = sends.size();
      press(k);
      if (sends.size() > before) out.push_back(k);
    }
    return out;
  }
};

TEST(ProductFeedback, AFailedSendLeavesOnlyTheChosenAnswerAndRetriesWithTheSameReceipt) {
  FeedbackFixture f;
  EXPECT_EQ(f.onShown, 1);
  EXPECT_EQ(f.t.byText("How did your latest task go?").size(), 1u);
  f.press("slow");
  ASSERT_EQ(f.sends.size(), 1u);
  const std::string receipt = f.sends[0].second;
  EXPECT_TRUE(std::regex_match(receipt, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  f.finish(false);
  EXPECT_EQ(f.t.byText("Couldn’t confirm receipt. You can retry the same answer.").size(), 1u);
  EXPECT_EQ(f.enabledAnswers(), (std::vector<std::string>{"slow"}));
  EXPECT_EQ(f.sends.back(), (std::pair<std::string, std::string>{"slow", receipt}));
  f.finish(true);
  EXPECT_EQ(f.t.byText("Feedback sent. Thank you.").size(), 1u);
  EXPECT_EQ(f.onAnswered, 1);
  EXPECT_TRUE(f.enabledAnswers().empty()) << "every answer disabled after a confirmed send";
  f.shown.setValue(false);
  f.t.pump();
  EXPECT_EQ(f.onDismissed, 0);
}

TEST(ProductFeedback, ClosingWhileSendingDismissesAndNeverAnswers) {
  FeedbackFixture f;
  f.press("useful");
  f.shown.setValue(false);
  f.t.pump();
  EXPECT_EQ(f.onDismissed, 1);
  f.pending.back().complete();
  f.t.pump();
  EXPECT_EQ(f.onAnswered, 0);
}

TEST(ProductFeedback, ReceiptIdsDifferBetweenControls) {
  std::set<std::string> ids;
  for (int i = 0; i < 20; ++i) ids.insert(randomUuidV4());
  EXPECT_EQ(ids.size(), 20u);
}

}  // namespace
}  // namespace corvane
