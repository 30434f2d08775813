#include "app/screens/update_check_dialog.h"

#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;

TEST(UpdateCheckDialog, DownloadSizes) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, ""}, {511, "0 KB"}, {512, "1 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {1572864, "1.5 MB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatDownloadSize(bytes), text) << bytes;
}

struct DialogScene {
  explicit DialogScene(ManualUpdateCheck check) {
    state.started();
    tester.mount(make<UpdateCheckDialog>({.app = state.app.get(), .check = std::move(check)}));
    tester.pump();
  }
  ~DialogScene() {
    tester.mount(make<SizedBox>({}));
    tester.pump();
  }
  bool shows(const std::string& text) const { return !tester.byText(text).empty(); }
  bool hasKey(const char* key) const { return !tester.byKey(Key(key)).empty(); }

  ViewTester tester{{900, 600}};
  state_test::StateFixture state{tester.loop()};
};

ManualUpdateCheck offered(bool skipped) {
  return {{DesktopUpdateCheckStatus::available, UpdateInfo{"2.4.0", "https://example.test/c.zip", "", 1572864}}, skipped};
}

TEST(UpdateCheckDialog, AnOfferedUpdateOffersSkipUnlessItWasSkippedBefore) {
  {
    DialogScene s(offered(false));
    EXPECT_TRUE(s.shows("Corvane 2.4.0 is available"));
    EXPECT_TRUE(s.shows("Skip 2.4.0"));
    EXPECT_TRUE(s.hasKey("install-update-button"));
    EXPECT_TRUE(s.hasKey("close-update-dialog-button"));
  }
  {
    DialogScene s(offered(true));
    EXPECT_FALSE(s.hasKey("skip-update-button"));
    EXPECT_FALSE(s.tester.byText("You skipped this version earlier. You can still install it.", true).empty());
  }
}

TEST(UpdateCheckDialog, FailedAndUpToDateChecksSayWhatHappened) {
  {
    DialogScene s({{DesktopUpdateCheckStatus::failed, std::nullopt}, false});
    EXPECT_TRUE(s.shows("Couldn’t check for updates"));
    EXPECT_TRUE(s.hasKey("retry-update-check-button"));
  }
  {
    DialogScene s({{DesktopUpdateCheckStatus::upToDate, std::nullopt}, false});
    EXPECT_TRUE(s.shows("You’re up to date"));
    EXPECT_FALSE(s.hasKey("retry-update-check-button"));
  }
}

}  // namespace
}  // namespace corvane
