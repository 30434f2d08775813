#include "app/screens/session_work_model.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace corvane {
namespace {

WallTime at(int seconds) { return WallTime(std::chrono::seconds(1'800'000'000 + seconds)); }

GitPullRequestEntry pull(int n, std::optional<std::string> state, int updated, std::string repo = "o/r") {
  GitPullRequestEntry pr;
  pr.url = "https://github.com/" + repo + "/pull/" + std::to_string(n);
  pr.at = at(0);
  pr.state = std::move(state);
  if (pr.state) pr.updatedAt = at(updated);
  return pr;
}

std::vector<std::string> urls(const std::vector<GitPullRequestEntry>& prs) {
  std::vector<std::string> out;
  for (const auto& p : prs) out.push_back(p.url.substr(p.url.rfind('/') + 1));
  return out;
}

TEST(SessionWorkModel, PullRequestsOpenFirstThenNewestThenByAddress) {
  AgentGitContext c;
  c.state = "workspace";
  GitPullRequestEntry merged = pull(1, "Merged", 0);
  merged.mergedAt = at(900);
  GitPullRequestEntry unknown = pull(2, std::nullopt, 0);
  unknown.at = at(50);
  c.pullRequests = {merged, unknown, pull(3, "Draft", 10), pull(4, "Open", 20), pull(5, "Open", 10)};
  // Draft and open rank alike: newer first, equal times by address.
  EXPECT_EQ(urls(sessionWorkPullRequests(c)), (std::vector<std::string>{"4", "3", "5", "2", "1"}));
}

TEST(SessionWorkModel, BranchesCheckedOutFirstThenByName) {
  AgentGitContext c;
  c.state = "workspace";
  AgentProject project;
  project.name = "app";
  project.cwd = "/src/app";
  project.branch = "zed";
  c.current = project;
  c.branches = {{at(0), "beta", "/src/app", std::nullopt}, {at(0), "alpha", "/src/app", std::nullopt}};
  std::vector<std::string> names;
  for (const GitBranchRow& r : sessionWorkBranchRows(c)) names.push_back(r.branch);
  EXPECT_EQ(names, (std::vector<std::string>{"zed", "alpha", "beta"}));
}

TEST(SessionWorkModel, OneSharedRepositoryIsTheLabel) {
  GitBranchRow none{.branch = "a"};
  GitBranchRow one{.branch = "b", .repository = "github.com/o/r"};
  GitBranchRow other{.branch = "c", .repository = "git.example/x/y"};
  struct Row {
    const char* name;
    std::vector<GitBranchRow> rows;
    std::vector<GitPullRequestEntry> prs;
    std::optional<std::string> label;
  };
  const Row rows[] = {
      {"no repositories at all", {none}, {}, std::nullopt},
      {"one repository", {one}, {pull(1, "Open", 0)}, "o/r"},
      {"two repositories", {one, other}, {}, std::nullopt},
      {"a pull request elsewhere", {one}, {pull(1, "Open", 0, "o/other")}, std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(sessionWorkRepositoryLabel(r.rows, r.prs), r.label) << r.name;
  EXPECT_EQ(sessionWorkRepositoryName(std::string("github.com/o/r")), "o/r");
  EXPECT_EQ(sessionWorkRepositoryName(std::string("git.example/x/y")), "git.example/x/y");
}

TEST(SessionWorkModel, PullRequestRowTexts) {
  GitPullRequestEntry untitled = pull(7, std::nullopt, 0);
  PullRequestRowTexts t = pullRequestRowTexts(untitled, false, false);
  EXPECT_EQ(t.title, "#7");
  EXPECT_EQ(t.state, "Unknown");
  EXPECT_EQ(t.metadata, "");
  EXPECT_EQ(t.date, std::nullopt);
  EXPECT_EQ(t.tooltip, "#7 \xC2\xB7 #7 \xC2\xB7 Unknown\no/r\nOpen on GitHub");

  GitPullRequestEntry titled = pull(8, "Closed", 0);
  titled.title = "Fix it";
  titled.headBranch = "fix";
  titled.baseBranch = "main";
  t = pullRequestRowTexts(titled, true, true);
  EXPECT_EQ(t.metadata, "#8 \xC2\xB7 o/r \xC2\xB7 fix \xE2\x86\x92 main");
  EXPECT_EQ(t.date, std::nullopt);  // closed without a close time
  EXPECT_NE(t.tooltip.find("GitHub unavailable"), std::string::npos);
  EXPECT_EQ(t.tooltip.find("Closed "), std::string::npos);

  titled.closedAt = at(0);
  t = pullRequestRowTexts(titled, false, false);
  EXPECT_EQ(t.metadata, "#8 \xC2\xB7 fix \xE2\x86\x92 main");
  ASSERT_TRUE(t.date);
  EXPECT_EQ(t.date->size(), 10u);
  EXPECT_NE(t.tooltip.find("\nClosed " + localWorkTime(at(0))), std::string::npos);
}

boost::json::object page(int n, std::optional<int64_t> next) {
  boost::json::object reply{
      {"gitContext", {{"state", "workspace"}}},
      {"history",
       {{"pullRequests", boost::json::array{{{"url", "https://github.com/o/r/pull/" + std::to_string(n)},
                                             {"at", "2026-03-01T09:30:00Z"}}}}}}};
  if (next) reply["nextOffset"] = *next;
  return reply;
}

TEST(SessionWorkModel, AReplyReplacesThePageAndAFailureKeepsIt) {
  SessionWorkModel m;
  m.apply(page(1, 20));
  ASSERT_TRUE(m.context);
  EXPECT_EQ(m.nextOffset, 20);
  m.apply(page(2, std::nullopt));
  ASSERT_EQ(m.context->pullRequests.size(), 1u);
  EXPECT_EQ(m.context->pullRequests[0].url, "https://github.com/o/r/pull/2");
  EXPECT_EQ(m.nextOffset, std::nullopt);

  m.nextOffset = 40;
  m.apply({{"status", "unavailable"}});
  EXPECT_EQ(m.error, kWorkRefreshFailed);
  EXPECT_EQ(m.nextOffset, 40);
  EXPECT_EQ(m.context->pullRequests[0].url, "https://github.com/o/r/pull/2");
}

TEST(SessionWorkModel, LookupsMarkAndClearUnavailablePullRequests) {
  SessionWorkModel m;
  boost::json::object reply = page(1, std::nullopt);
  reply["lookups"] = boost::json::array{{{"url", "u1"}, {"status", "unavailable"}}, {{"url", "u2"}, {"status", "unavailable"}},
                                        {{"status", "unavailable"}}, 5};
  m.apply(reply);
  EXPECT_EQ(m.unavailable, (std::set<std::string>{"u1", "u2"}));
  EXPECT_EQ(m.statusText(true), "GitHub unavailable");
  reply["lookups"] = boost::json::array{{{"url", "u1"}, {"status", "found"}}};
  m.apply(reply);
  EXPECT_EQ(m.unavailable, std::set<std::string>{"u2"});
}

TEST(SessionWorkModel, StatusLine) {
  SessionWorkModel m;
  EXPECT_EQ(m.statusText(true), std::nullopt);
  EXPECT_EQ(m.statusText(false), "Offline");
  m.context = AgentGitContext();
  m.context->state = "uncertain";
  m.unavailable = {"u"};
  EXPECT_EQ(m.statusText(true), "Git unavailable");
  m.error = kWorkRefreshFailed;
  EXPECT_EQ(m.statusText(true), kWorkRefreshFailed);
  EXPECT_EQ(m.statusText(false), "Offline");
}

}  // namespace
}  // namespace corvane
