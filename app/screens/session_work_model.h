// What the session work dialog shows of an agent's git work, as rules over
// its git context: pull requests open first then newest, branches checked
// out first, one repository label when all rows share it, each pull
// request row's texts, and how a page of history replaces the shown one.
//
//   SessionWorkModel m{.context = agent.gitContext};
//   m.apply(reply);          // a `git_pull_request` history answer
//   auto prs = sessionWorkPullRequests(*m.context);
#pragma once

#include <boost/json/object.hpp>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/agent_git_context.h"

namespace corvane {

inline constexpr char kWorkRefreshFailed[] = "Could not refresh";
inline constexpr char kWorkOpenFailed[] = "Could not open GitHub";

std::vector<GitPullRequestEntry> sessionWorkPullRequests(const AgentGitContext& context);
std::vector<GitBranchRow> sessionWorkBranchRows(const AgentGitContext& context);
// The one repository every row shares, else none.
std::optional<std::string> sessionWorkRepositoryLabel(const std::vector<GitBranchRow>& rows,
                                                      const std::vector<GitPullRequestEntry>& pullRequests);
// A branch row's repository shown without the host prefix.
std::optional<std::string> sessionWorkRepositoryName(const std::optional<std::string>& repository);

struct PullRequestRowTexts {
  std::string number;  // "#12"
  std::string title;
  std::string state;   // "Unknown" without one
  std::string metadata;
  std::optional<std::string> date;
  std::string tooltip;
};
PullRequestRowTexts pullRequestRowTexts(const GitPullRequestEntry& pr, bool showRepository, bool lookupFailed);

struct SessionWorkModel {
  std::optional<AgentGitContext> context{};
  std::optional<std::string> error{};
  std::optional<int64_t> nextOffset{};
  std::set<std::string> unavailable{};  // pull requests whose lookup failed

  // One reply: the context and offset on success, else the error.
  void apply(const boost::json::object& reply);
  // The line under the list; none when nothing applies.
  std::optional<std::string> statusText(bool online) const;
};

}  // namespace corvane
