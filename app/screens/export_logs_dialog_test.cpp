#include "app/screens/export_logs_dialog.h"

#include <gtest/gtest.h>

#include "app/shared/app_dialog.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"

namespace corvane {
namespace {

using namespace ui;

// The dialog over a page, with an export the test ends.
struct ExportScene {
  ExportScene() {
    tester.mount(make<Navigator>({.home = make<Builder>({.builder = [this](BuildContext& c) -> ViewPtr {
                                    page = &c;
                                    return make<SizedBox>({});
                                  }})}));
    tester.pump();
    closed = showAppDialog(
        *page,
        [this](BuildContext&) -> ViewPtr {
          return make<ExportLogsDialog>({.exportLogs = [this] { return exported.future(); },
                                         .revealFile = [this](std::string path) {
                                           revealed.push_back(path);
                                           return Future<bool>::ready(true);
                                         }});
        },
        AppDialogOptions{.barrierDismissible = false});
    tester.pump();
    tester.pump();
  }
  bool shows(const std::string& text) const { return tester.byText(text).size() == 1; }
  void finish(LogExportResult r) {
    exported.complete(std::move(r));
    tester.pump();
    tester.pump();
  }

  ViewTester tester{{900, 600}};
  BuildContext* page = nullptr;
  Completer<LogExportResult> exported;
  std::vector<std::string> revealed;
  Future<std::any> closed;
};

TEST(ExportLogsDialog, RunsOnceAndShowsTheArchiveInTheFileManager) {
  ExportScene s;
  EXPECT_TRUE(s.shows("Exporting logs…"));
  EXPECT_TRUE(s.tester.byKey(Key("export-logs-close")).empty()) << "no action while it runs";
  s.tester.tapAt({5, 5});
  s.tester.pump();
  EXPECT_FALSE(s.closed.isComplete()) << "a tap outside leaves it open";
  s.finish({"/home/u/corvane-logs.zip", std::nullopt});
  EXPECT_TRUE(s.shows("Logs exported"));
  EXPECT_TRUE(s.shows("Saved to /home/u/corvane-logs.zip\nSend this file with your report. It holds no credentials."));
  EXPECT_EQ(s.revealed, (std::vector<std::string>{"/home/u/corvane-logs.zip"}));
  s.tester.tap(s.tester.one(s.tester.byKey(Key("export-logs-reveal"))));
  EXPECT_EQ(s.revealed.size(), 2u);
  s.tester.tap(s.tester.one(s.tester.byKey(Key("export-logs-close"))));
  s.tester.pump();
  s.tester.pump();
  EXPECT_TRUE(s.closed.isComplete());
}

TEST(ExportLogsDialog, AFailureWithoutTextSaysTheToolDidNotAnswer) {
  ExportScene s;
  s.finish({std::nullopt, std::nullopt});
  EXPECT_TRUE(s.shows("Could not export logs"));
  EXPECT_TRUE(s.shows("The CLI did not answer."));
  EXPECT_TRUE(s.revealed.empty());
  EXPECT_TRUE(s.tester.byKey(Key("export-logs-reveal")).empty());
  s.tester.tap(s.tester.one(s.tester.byKey(Key("export-logs-close"))));
  s.tester.pump();
  s.tester.pump();
}

}  // namespace
}  // namespace corvane
