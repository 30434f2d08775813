#include "app/screens/session_work_dialog.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/overlay.h"

namespace corvane {
namespace {

boost::json::object workPage(std::vector<int> numbers, std::optional<int64_t> next = std::nullopt) {
  boost::json::array prs;
  for (int n : numbers)
    prs.push_back({{"url", "https://github.com/o/r/pull/" + std::to_string(n)}, {"at", "2026-03-01T09:30:00Z"}});
  boost::json::object reply{{"gitContext", {{"state", "workspace"}}}, {"history", {{"pullRequests", prs}}}};
  if (next) reply["nextOffset"] = *next;
  return reply;
}

struct WorkRig {
  ui::ViewTester tester{{900, 700}};
  std::vector<int64_t> asked;
  std::vector<Completer<boost::json::object>> pending;
  std::vector<std::string> opened;

  void mount(bool online) {
    Agent agent;
    agent.id = "a1";
    agent.name = "Builder";
    tester.mount(ui::make<ui::Overlay>({.child = ui::make<SessionWorkDialog>(
                                            {.agent = agent,
                                             .fetch =
                                                 [this](int64_t offset) {
                                                   asked.push_back(offset);
                                                   pending.emplace_back();
                                                   return pending.back().future();
                                                 },
                                             .online = online,
                                             .open =
                                                 [this](std::string url) {
                                                   opened.push_back(url);
                                                   return Future<bool>::ready(false);
                                                 }})}));
    tester.pump();
  }
  void answer(size_t i, boost::json::object reply) {
    pending.at(i).complete(std::move(reply));
    tester.pump();
    tester.pump();
  }
  void tap(const std::string& key) {
    tester.tap(tester.one(tester.byKey(ui::Key(key))));
    tester.pump();
  }
  bool shows(const std::string& key) { return !tester.byKey(ui::Key(key)).empty(); }
  bool hasText(const std::string& t) {
    auto all = tester.texts();
    return std::find(all.begin(), all.end(), t) != all.end();
  }
  ~WorkRig() {
    for (auto& p : pending)
      if (!p.future().isComplete()) p.complete({});
    tester.mount(ui::make<ui::SizedBox>({}));
    tester.pump();
  }
};

TEST(SessionWorkDialog, OnlyTheLatestRefreshCounts) {
  WorkRig rig;
  rig.mount(true);
  ASSERT_EQ(rig.asked, std::vector<int64_t>{0});
  rig.tap("work-refresh");
  // The refresh pill is disabled while loading: a second start comes from Load more or reopening.
  ASSERT_EQ(rig.asked.size(), 1u);
  rig.answer(0, workPage({1}, 20));
  EXPECT_TRUE(rig.shows("work-pr-https://github.com/o/r/pull/1"));
  rig.tap("work-load-more");
  rig.tap("work-refresh");
  EXPECT_EQ(rig.asked, (std::vector<int64_t>{0, 20}));
  rig.answer(1, workPage({2}));
  EXPECT_TRUE(rig.shows("work-pr-https://github.com/o/r/pull/2"));
  EXPECT_FALSE(rig.shows("work-pr-https://github.com/o/r/pull/1"));
  EXPECT_FALSE(rig.shows("work-load-more"));
}

TEST(SessionWorkDialog, AnAnswerAfterClosingIsDropped) {
  WorkRig rig;
  rig.mount(true);
  rig.tester.mount(ui::make<ui::SizedBox>({}));
  rig.tester.pump();
  rig.answer(0, workPage({1}));
  EXPECT_FALSE(rig.shows("work-pr-https://github.com/o/r/pull/1"));
}

TEST(SessionWorkDialog, OfflineShowsTheRecordAndNeverFetches) {
  WorkRig rig;
  rig.mount(false);
  EXPECT_TRUE(rig.asked.empty());
  EXPECT_TRUE(rig.hasText("Offline"));
  EXPECT_TRUE(rig.hasText("Work history is unavailable"));
  EXPECT_FALSE(rig.shows("work-refresh"));
  EXPECT_FALSE(rig.shows("work-load-more"));
}

TEST(SessionWorkDialog, AFailedRefreshKeepsTheListAndSaysSo) {
  WorkRig rig;
  rig.mount(true);
  rig.answer(0, workPage({1}));
  rig.tap("work-refresh");
  EXPECT_TRUE(rig.hasText("Refreshing\xE2\x80\xA6"));
  rig.answer(1, {{"status", "unavailable"}});
  EXPECT_TRUE(rig.hasText("Could not refresh"));
  EXPECT_TRUE(rig.shows("work-pr-https://github.com/o/r/pull/1"));
}

TEST(SessionWorkDialog, TheBranchesTabListsTheBranches) {
  WorkRig rig;
  rig.mount(true);
  boost::json::object reply = workPage({1});
  reply["history"].as_object()["branches"] =
      boost::json::array{{{"branch", "fix"}, {"cwd", "/src/app"}, {"at", "2026-03-01T09:30:00Z"}}};
  rig.answer(0, reply);
  EXPECT_TRUE(rig.hasText("Branches (1)"));
  rig.tap("git-branches-tab");
  EXPECT_TRUE(rig.shows("work-branch-fix"));
  EXPECT_FALSE(rig.shows("work-pr-https://github.com/o/r/pull/1"));
}

TEST(SessionWorkDialog, AFailedOpenSaysSo) {
  WorkRig rig;
  rig.mount(true);
  rig.answer(0, workPage({1}));
  rig.tap("work-pr-https://github.com/o/r/pull/1");
  rig.tester.pump();
  EXPECT_EQ(rig.opened, std::vector<std::string>{"https://github.com/o/r/pull/1"});
  EXPECT_TRUE(rig.hasText("Could not open GitHub"));
}

TEST(SessionWorkDialog, SizeStaysWithinTheWindow) {
  EXPECT_EQ(sessionWorkDialogSize({1200, 900}), ui::Size(720, 620));
  EXPECT_EQ(sessionWorkDialogSize({1200, 400}), ui::Size(720, 368));
  EXPECT_EQ(sessionWorkDialogSize({1200, 20}), ui::Size(720, 0));
}

}  // namespace
}  // namespace corvane
