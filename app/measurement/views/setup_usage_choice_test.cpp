#include "app/measurement/views/setup_usage_choice.h"

#include <gtest/gtest.h>

#include "app/measurement/views/measurement_views_test_support.h"
#include "app/shared/app_switch.h"
#include "ui/widgets/snack_bar.h"

namespace corvane {
namespace {

using namespace ui;

struct ChoiceFixture : testing::MeasurementViewFixture {
  explicit ChoiceFixture(bool writable) : MeasurementViewFixture(writable) {
    t.mount(make<SnackBarMessenger>(
        {.child = make<Align>({.alignment = Alignment::topLeft(),
                               .child = make<SizedBox>({.width = 600.0,
                                                        .child = make<SetupUsageChoice>({.measurement = m.get()})})})}));
    t.pump();
  }
  const AppSwitch& toggle() { return static_cast<const AppSwitch&>(t.one(t.byKey(Key("product-usage-sharing"))).view()); }
  void turn() {
    t.tap(t.one(t.byKey(Key("product-usage-sharing"))));
    t.pump();
    t.pump();
  }
};

TEST(SetupUsageChoice, TurningItOffSavesTheChoice) {
  ChoiceFixture f(true);
  EXPECT_EQ(f.t.byText(kSetupUsageTitle).size(), 1u);
  ASSERT_TRUE(f.m->setupChoiceSaved());
  EXPECT_TRUE(f.toggle().args().value);  // no file yet: on
  EXPECT_TRUE(f.toggle().enabled());
  f.turn();
  EXPECT_FALSE(f.m->signedOutSharing());
  EXPECT_FALSE(f.toggle().args().value);
  EXPECT_TRUE(f.toggle().enabled());
  EXPECT_EQ(f.savedText(), kSetupSharingOptOutPending);
  EXPECT_TRUE(f.t.visibleSnackBars().empty());
  f.turn();
  EXPECT_TRUE(f.toggle().args().value);
  EXPECT_EQ(f.savedText(), kSetupSharingOn);
}

TEST(SetupUsageChoice, AFailedSaveKeepsTheNewPositionAndOffersToRetry) {
  ChoiceFixture f(false);
  // A file that cannot be read counts as a pending opt-out.
  EXPECT_FALSE(f.toggle().args().value);
  EXPECT_TRUE(f.m->accountOptOutPending());
  f.turn();
  EXPECT_TRUE(f.m->signedOutSharing());
  EXPECT_TRUE(f.toggle().args().value);
  EXPECT_TRUE(f.toggle().enabled());
  auto bars = f.t.visibleSnackBars();
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].text, kSetupUsageSaveFailed);
  EXPECT_EQ(bars[0].actionLabel, "Retry saving");
  // Retrying writes the same value again, and fails again here.
  static_cast<const SnackBarView&>(f.t.one(f.t.byType<SnackBarView>()).view()).pressAction();
  f.t.pump();
  f.t.pump();
  EXPECT_TRUE(f.m->signedOutSharing());
  ASSERT_EQ(f.t.visibleSnackBars().size(), 1u);
  // It goes after its 4 s.
  f.t.pump(std::chrono::seconds(5));
  f.t.pump();
  EXPECT_TRUE(f.t.visibleSnackBars().empty());
}

}  // namespace
}  // namespace corvane
