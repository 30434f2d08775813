// The session work dialog and a pull-request badge painted by the Qt
// backend offscreen. With CORVANE_SHOT_DIR set the pictures are kept there
// as session-work.png and session-work-branches.png.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "app/screens/screens_picture_test_support.h"
#include "app/screens/session_work_dialog.h"
#include "app/shared/app_theme.h"
#include "app/terminal/pane/pull_request_badge.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/overlay.h"

namespace corvane {
namespace {

const char* kWorkReply = R"({
  "gitContext": {"state": "workspace",
                 "current": {"name": "app", "cwd": "/src/app", "branch": "fix-login", "remote": "github.com/acme/app"}},
  "history": {
    "branches": [{"branch": "spike", "cwd": "/src/app", "remote": "github.com/acme/app", "at": "2026-03-01T09:00:00Z"}],
    "pullRequests": [
      {"url": "https://github.com/acme/app/pull/41", "at": "2026-03-01T09:20:00Z",
       "result": {"status": "found", "url": "https://github.com/acme/app/pull/41", "state": "Open",
                  "title": "Keep the login form filled after a failed sign-in", "headBranch": "fix-login",
                  "baseBranch": "main", "updatedAt": "2026-03-02T10:15:00Z"}},
      {"url": "https://github.com/acme/app/pull/37", "at": "2026-02-20T09:20:00Z",
       "result": {"status": "found", "url": "https://github.com/acme/app/pull/37", "state": "Merged",
                  "title": "Faster start", "headBranch": "spike", "baseBranch": "main",
                  "mergedAt": "2026-02-21T16:40:00Z"}},
      {"url": "https://github.com/acme/app/pull/12", "at": "2026-01-05T09:20:00Z"}
    ],
    "truncated": true
  },
  "nextOffset": 20,
  "lookups": [{"url": "https://github.com/acme/app/pull/12", "status": "unavailable"}]
})";

TEST(SessionWorkPicture, PullRequestsAndBranches) {
  ui::testing::qtTestApp();
  ui::setTextShaper(std::make_shared<ui::QtTextShaper>());
  const ui::Size size{820, 560};
  for (const bool branches : {false, true}) {
    ui::ViewTester tester(size);
    Agent agent;
    agent.id = "a1";
    agent.name = "Login fixer";
    const boost::json::object reply = boost::json::parse(kWorkReply).as_object();
    tester.mount(coloredBox(
        AppPalette::windowBg(),
        ui::make<ui::Overlay>({.child = ui::make<ui::Center>(
                                   {.child = ui::make<ui::SizedBox>(
                                        {.width = 720,
                                         .child = ui::make<SessionWorkDialog>(
                                             {.agent = agent,
                                              .fetch = [reply](int64_t) { return Future<boost::json::object>::ready(reply); },
                                              .online = true})})})})));
    tester.pump();
    tester.pump();
    if (branches) {
      tester.tap(tester.one(tester.byKey(ui::Key("git-branches-tab"))));
      tester.pump();
    }
    screens_test::expectCleanPicture(tester, size, branches ? "session-work-branches.png" : "session-work.png");
  }
  {
    ui::ViewTester tester({240, 80});
    boost::json::object found{{"status", "found"}, {"number", 41}, {"state", "Open"},
                              {"url", "https://github.com/acme/app/pull/41"}};
    tester.mount(coloredBox(AppPalette::panelBg(),
                            ui::make<ui::Overlay>({.child = ui::make<ui::Center>({.child = ui::make<PullRequestBadge>(
                                                       {.identity = {"m", "a", "/src", "fix"},
                                                        .fetch = [found] { return Future<boost::json::object>::ready(found); }})})})));
    tester.pump();
    tester.pump();
    screens_test::expectCleanPicture(tester, {240, 80}, "pull-request-badge.png");
  }
  ui::setTextShaper(nullptr);
}

}  // namespace
}  // namespace corvane
