#include "app/core/agent_git_context.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <string>

namespace corvane {
namespace {

namespace json = boost::json;

const char* kAt = "2026-03-01T09:30:00Z";

std::string prUrl(int n) { return "https://github.com/o/r/pull/" + std::to_string(n); }

json::object pr(const std::string& url) { return json::object{{"url", url}, {"at", kAt}}; }

json::array prs(int from, int count) {
  json::array out;
  for (int i = from; i < from + count; ++i) out.push_back(pr(prUrl(i)));
  return out;
}

AgentGitContext readContext(const json::value& v) {
  auto context = AgentGitContext::fromJson(v);
  EXPECT_TRUE(context);
  return context.value_or(AgentGitContext{});
}

json::object project(const std::string& name, const std::string& branch) {
  return json::object{{"name", name}, {"cwd", "/src/" + name}, {"branch", branch}};
}

TEST(AgentGitContextTest, ValidatedPullRequestAddress) {
  struct Case {
    json::value input;
    bool valid;
  } cases[] = {
      {"https://github.com/o/r/pull/12", true},
      {"https://github.com/my_org-1/repo.name_-x/pull/1", true},
      {"https://github.com/o/r/pull/12/", false},
      {"https://github.com/o/r/pull/12?x=1", false},
      {"https://github.com/o/r/pull/12#top", false},
      {"https://github.com/o/r/pull/0", false},
      {"https://github.com/o/r/pull/012", false},
      {"https://github.com/o/../pull/1", false},
      {"https://github.com/o/./pull/1", false},
      {"https://github.com/o/.../pull/1", true},
      {"https://github.com/o.x/r/pull/1", false},
      {"http://github.com/o/r/pull/1", false},
      {"https://GITHUB.com/o/r/pull/1", false},
      {"https://gitlab.com/o/r/pull/1", false},
      {"https://github.com/o/r/issues/1", false},
      {"https://github.com/o/r/pull/1\n", false},
      {12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json::serialize(c.input));
    EXPECT_EQ(AgentGitContext::validatedPrUrl(c.input).has_value(), c.valid);
  }
}

TEST(AgentGitContextTest, StateDecidesWhetherThereIsAContext) {
  struct Case {
    std::string json;
    bool context;
    bool current;
  } cases[] = {
      {R"({"state":"workspace","current":{"name":"a","cwd":"/a"}})", true, true},
      {R"({"state":"observed","current":{"name":"a","cwd":"/a"}})", true, true},
      {R"({"state":"multiple","current":{"name":"a","cwd":"/a"}})", true, false},
      {R"({"state":"uncertain"})", true, false},
      {R"({"state":"unavailable"})", true, false},
      {R"({"state":"Workspace"})", false, false},
      {R"({"state":"gone"})", false, false},
      {R"({})", false, false},
      {R"("workspace")", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto context = AgentGitContext::fromJson(json::parse(c.json));
    ASSERT_EQ(context.has_value(), c.context);
    if (context) {
      EXPECT_EQ(context->current.has_value(), c.current);
    }
  }
}

TEST(AgentGitContextTest, ListsAreCappedAndFiltered) {
  json::array locations;
  for (int i = 0; i < 200; ++i) locations.push_back(json::object{{"cwd", "/l" + std::to_string(i)}, {"at", kAt}});
  locations[0] = json::object{{"cwd", "/bad"}, {"at", "later"}};
  json::array branches{json::object{{"cwd", "/a"}, {"branch", "main"}, {"at", kAt}, {"remote", "github.com/o/r"}},
                       json::object{{"cwd", "/a"}, {"branch", "fix"}, {"at", kAt}, {"remote", 5}},
                       json::object{{"cwd", "/a"}, {"at", kAt}}, "main"};
  json::object doc{{"state", "multiple"},
                   {"locations", locations},
                   {"history", json::object{{"branches", branches}}},
                   {"checkouts", json::array{project("a", "main"), json::object{{"name", "b"}}, 7}}};
  AgentGitContext context = readContext(doc);
  ASSERT_EQ(context.locations.size(), 127u);
  EXPECT_EQ(context.locations.front().cwd, "/l1");
  EXPECT_EQ(context.locations.back().cwd, "/l127");
  ASSERT_EQ(context.branches.size(), 2u);
  EXPECT_EQ(context.branches[0].remote, "github.com/o/r");
  EXPECT_FALSE(context.branches[1].remote);
  ASSERT_TRUE(context.checkouts);
  EXPECT_EQ(context.checkouts->size(), 1u);

  // Listed as empty is different from not listed.
  EXPECT_EQ(readContext(json::object{{"state", "multiple"}, {"checkouts", json::array{}}}).checkouts,
            std::vector<AgentProject>{});
  EXPECT_FALSE(readContext(json::object{{"state", "multiple"}, {"checkouts", "x"}}).checkouts);
}

TEST(AgentGitContextTest, PullRequestsHistoryFirstWithoutRepeats) {
  struct Case {
    const char* name;
    json::array history, top;
    std::vector<std::string> urls;
  };
  json::object withAlias = pr(prUrl(1));
  withAlias["aliases"] = json::array{prUrl(2), "https://example.com/x", prUrl(3)};
  Case cases[] = {
      {"same address twice", json::array{pr(prUrl(1))}, json::array{pr(prUrl(1)), pr(prUrl(4))}, {prUrl(1), prUrl(4)}},
      {"alias of an earlier entry", json::array{withAlias}, json::array{pr(prUrl(3)), pr(prUrl(2)), pr(prUrl(5))},
       {prUrl(1), prUrl(5)}},
      {"invalid address or time", json::array{pr(prUrl(1) + "/"), json::object{{"url", prUrl(2)}, {"at", 5}}, "x"},
       json::array{pr(prUrl(3))}, {prUrl(3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentGitContext context = readContext(json::object{
        {"state", "uncertain"}, {"history", json::object{{"pullRequests", c.history}}}, {"pullRequests", c.top}});
    std::vector<std::string> urls;
    for (const GitPullRequestEntry& e : context.pullRequests) urls.push_back(e.url);
    EXPECT_EQ(urls, c.urls);
  }

  // 100 in the history, 200 at the top: the history's, then the first 28 of the top.
  AgentGitContext many = readContext(json::object{
      {"state", "uncertain"}, {"history", json::object{{"pullRequests", prs(1, 100)}}}, {"pullRequests", prs(1001, 200)}});
  ASSERT_EQ(many.pullRequests.size(), 128u);
  EXPECT_EQ(many.pullRequests[99].url, prUrl(100));
  EXPECT_EQ(many.pullRequests[100].url, prUrl(1001));
  EXPECT_EQ(many.pullRequests.back().url, prUrl(1028));

  // Only the first 128 of a list are candidates, valid or not.
  json::array padded;
  for (int i = 0; i < 128; ++i) padded.push_back("x");
  padded.push_back(pr(prUrl(1)));
  EXPECT_TRUE(readContext(json::object{{"state", "uncertain"}, {"pullRequests", padded}}).pullRequests.empty());
}

TEST(AgentGitContextTest, PullRequestStateNeedsAConfirmedLookup) {
  auto entry = [](json::object result) {
    json::object candidate = pr(prUrl(7));
    candidate["cwd"] = "/src/app";
    candidate["checkedAt"] = kAt;
    candidate["result"] = std::move(result);
    AgentGitContext context = readContext(json::object{{"state", "uncertain"}, {"pullRequests", json::array{candidate}}});
    EXPECT_EQ(context.pullRequests.size(), 1u);
    return context.pullRequests.empty() ? GitPullRequestEntry{} : context.pullRequests[0];
  };
  json::object found{{"status", "found"}, {"url", prUrl(7)},     {"state", "Merged"},
                     {"createdAt", kAt},  {"mergedAt", kAt},      {"title", "Fix login"},
                     {"headBranch", "fix"}, {"baseBranch", "main"}, {"headRepository", "o/r"}};

  GitPullRequestEntry confirmed = entry(found);
  EXPECT_EQ(confirmed.state, "Merged");
  EXPECT_TRUE(confirmed.createdAt);
  EXPECT_TRUE(confirmed.mergedAt);
  EXPECT_FALSE(confirmed.closedAt);
  EXPECT_EQ(confirmed.cwd, "/src/app");
  EXPECT_TRUE(confirmed.checkedAt);

  struct Case {
    const char* name;
    const char* key;
    json::value replacement;
  } unconfirmed[] = {
      {"another address", "url", json::value(prUrl(70))},
      {"not found", "status", "missing"},
      {"unknown state", "state", "merged"},
  };
  for (const Case& c : unconfirmed) {
    SCOPED_TRACE(c.name);
    json::object result = found;
    result[c.key] = c.replacement;
    GitPullRequestEntry e = entry(result);
    EXPECT_FALSE(e.state);
    EXPECT_FALSE(e.createdAt);
    EXPECT_FALSE(e.mergedAt);
    // The lookup's texts do not depend on the state.
    EXPECT_EQ(e.title, "Fix login");
    EXPECT_EQ(e.headBranch, "fix");
    EXPECT_EQ(e.baseBranch, "main");
    EXPECT_EQ(e.headRepository, "o/r");
  }
}

TEST(AgentGitContextTest, RecentWorkMustBeACheckoutOnAShownBranch) {
  json::object pending = project("a", "main");
  pending["branchPending"] = true;
  struct Case {
    const char* name;
    json::value checkouts;
    json::value recent;
    bool kept;
  } cases[] = {
      {"among the checkouts", json::array{project("b", "x"), project("a", "main")},
       json::object{{"project", project("a", "main")}, {"at", kAt}}, true},
      {"not among them", json::array{project("b", "x")}, json::object{{"project", project("a", "main")}, {"at", kAt}},
       false},
      {"differs in one field", json::array{project("a", "main2")},
       json::object{{"project", project("a", "main")}, {"at", kAt}}, false},
      {"checkouts not listed", nullptr, json::object{{"project", project("a", "main")}, {"at", kAt}}, false},
      {"pending branch", json::array{pending}, json::object{{"project", pending}, {"at", kAt}}, false},
      {"no time", json::array{project("a", "main")}, json::object{{"project", project("a", "main")}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json::object doc{{"state", "multiple"}, {"recentWork", c.recent}};
    if (!c.checkouts.is_null()) doc["checkouts"] = c.checkouts;
    AgentGitContext context = readContext(doc);
    EXPECT_EQ(context.recentProject.has_value(), c.kept);
    EXPECT_EQ(context.recentAt.has_value(), c.kept);
  }
}

TEST(AgentGitContextTest, VersionFlagsAndTimes) {
  struct Case {
    std::string json;
    std::optional<std::string> epoch;
    int64_t revision;
    bool truncated;
  } cases[] = {
      {R"({"state":"uncertain","version":{"epoch":"e1","revision":7}})", "e1", 7, false},
      {R"({"state":"uncertain","version":{"epoch":"e1","revision":"7"}})", "e1", 0, false},
      {R"({"state":"uncertain","version":{"revision":-2}})", std::nullopt, 0, false},
      {R"({"state":"uncertain","version":{"revision":7.5}})", std::nullopt, 0, false},
      {R"({"state":"uncertain","version":"v7"})", std::nullopt, 0, false},
      {R"({"state":"uncertain","truncated":true})", std::nullopt, 0, true},
      {R"({"state":"uncertain","history":{"truncated":true}})", std::nullopt, 0, true},
      {R"({"state":"uncertain","truncated":"true"})", std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    AgentGitContext context = readContext(json::parse(c.json));
    EXPECT_EQ(context.epoch, c.epoch);
    EXPECT_EQ(context.revision, c.revision);
    EXPECT_EQ(context.truncated, c.truncated);
  }
  json::object longEpoch{{"state", "uncertain"}, {"version", json::object{{"epoch", std::string(129, 'e')}}}};
  EXPECT_FALSE(readContext(longEpoch).epoch);

  AgentGitContext observed = readContext(
      json::parse(R"({"state":"observed","observedAt":"2026-03-01T09:30:00Z","activityUncertain":true})"));
  EXPECT_TRUE(observed.observedAt);
  EXPECT_TRUE(observed.activityUncertain);
}

TEST(AgentGitContextTest, DisplayProject) {
  AgentProject own{.name = "app", .cwd = "/src/app", .root = "/src", .remote = "github.com/o/app",
                   .repository = "o/app", .branch = "main", .worktree = true, .branchPending = true};
  AgentProject current{.name = "wt", .cwd = "/src/wt", .root = {}, .remote = {}, .repository = {},
                       .branch = "fix", .worktree = false, .branchPending = false};
  AgentProject recent = current;
  recent.name = "recent";

  AgentGitContext empty;
  AgentProject stripped = *empty.displayProject(own);
  EXPECT_EQ(stripped.name, "app");
  EXPECT_EQ(stripped.cwd, "/src/app");
  EXPECT_EQ(stripped.root, "/src");
  EXPECT_EQ(stripped.remote, "github.com/o/app");
  EXPECT_TRUE(stripped.worktree);
  EXPECT_FALSE(stripped.repository);
  EXPECT_FALSE(stripped.branch);
  EXPECT_FALSE(stripped.branchPending);
  EXPECT_FALSE(empty.displayProject(std::nullopt));

  AgentGitContext withCurrent;
  withCurrent.current = current;
  EXPECT_EQ(withCurrent.displayProject(own), current);
  withCurrent.recentProject = recent;
  EXPECT_EQ(withCurrent.displayProject(own), recent);
  EXPECT_EQ(withCurrent.displayProject(std::nullopt), recent);
}

TEST(AgentGitContextTest, BranchRowsJoinPullRequestsToTheirCheckout) {
  AgentGitContext c = readContext(json::parse(R"({
    "state": "workspace",
    "current": {"name": "app", "cwd": "/src/app", "branch": "fix", "remote": "github.com/o/r"},
    "history": {
      "branches": [
        {"branch": "old", "cwd": "/src/app", "at": "2026-03-01T09:00:00Z"},
        {"branch": "fix", "cwd": "/src/app", "remote": "github.com/o/r", "at": "2026-03-01T09:10:00Z"}
      ],
      "pullRequests": [
        {"url": "https://github.com/o/r/pull/4", "at": "2026-03-01T09:20:00Z",
         "result": {"status": "found", "url": "https://github.com/o/r/pull/4", "state": "Open", "headBranch": "fix"}},
        {"url": "https://github.com/O/Other/pull/5", "at": "2026-03-01T09:20:00Z",
         "result": {"headBranch": "feature"}}
      ]
    }
  })"));
  const std::vector<GitBranchRow> rows = c.branchRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].branch, "fix");
  EXPECT_TRUE(rows[0].checkedOut);  // the branch record did not clear it
  ASSERT_EQ(rows[0].pullRequests.size(), 1u);
  EXPECT_EQ(rows[0].pullRequests[0].url, "https://github.com/o/r/pull/4");
  EXPECT_EQ(rows[1].branch, "old");
  EXPECT_EQ(rows[1].repository, std::nullopt);
  EXPECT_EQ(rows[1].repositoryKey, "/src/app");
  EXPECT_EQ(rows[2].branch, "feature");
  EXPECT_EQ(rows[2].repository, "github.com/o/other");
  EXPECT_FALSE(rows[2].checkedOut);
  EXPECT_EQ(rows[2].pullRequests.size(), 1u);
}

TEST(AgentGitContextTest, PullRequestTimeFollowsTheState) {
  const WallTime t1 = WallTime(std::chrono::seconds(1)), t2 = WallTime(std::chrono::seconds(2));
  struct Row {
    std::optional<std::string> state;
    std::optional<WallTime> expected;
  };
  for (const Row& r : {Row{"Merged", t1}, Row{"Closed", t2}, Row{"Open", t2}, Row{"Draft", t2}, Row{std::nullopt, {}}}) {
    GitPullRequestEntry pr;
    pr.state = r.state;
    pr.url = prUrl(1);
    pr.mergedAt = t1;
    pr.closedAt = t2;
    pr.updatedAt = t2;
    pr.createdAt = t1;
    EXPECT_EQ(pullRequestTime(pr), r.expected) << r.state.value_or("none");
  }
  GitPullRequestEntry created;
  created.state = "Open";
  created.createdAt = t1;
  EXPECT_EQ(pullRequestTime(created), t1);
  GitPullRequestEntry closed;
  closed.state = "Closed";
  EXPECT_EQ(pullRequestTime(closed), std::nullopt);
}

}  // namespace
}  // namespace corvane
