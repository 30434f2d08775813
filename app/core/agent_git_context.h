// The git context of an agent session as the daemon reports it: its
// checkouts, the branches it worked on and the pull requests made from
// them, read with fixed caps and checks so a faulty daemon cannot flood or
// break the screens.
//
//   auto context = AgentGitContext::fromJson(json_rules::field(agent, "gitContext"));
//   std::optional<AgentProject> shown = context ? context->displayProject(project) : project;
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/agent_project.h"
#include "ui/foundation/clock.h"

namespace corvane {

// The web host whose pull-request pages the application recognises.
inline constexpr std::string_view kGitHubWebHost = "github.com";

// A folder the session worked in.
struct GitWorkLocation {
  WallTime at;
  std::string cwd;
  bool operator==(const GitWorkLocation&) const = default;
};

// A branch the session worked on.
struct GitBranchRecord {
  WallTime at;
  std::string branch;
  std::string cwd;
  std::optional<std::string> remote;
  bool operator==(const GitBranchRecord&) const = default;
};

// A pull request made from one of the session's branches. The four state
// times are present only when the lookup confirmed the state.
struct GitPullRequestEntry {
  WallTime at;
  std::optional<std::string> baseBranch;
  std::optional<WallTime> checkedAt;
  std::optional<WallTime> closedAt;
  std::optional<WallTime> createdAt;
  std::optional<std::string> cwd;
  std::optional<std::string> headBranch;
  std::optional<std::string> headRepository;
  std::optional<WallTime> mergedAt;
  std::optional<std::string> state;  // "Draft", "Open", "Merged" or "Closed"
  std::optional<std::string> title;
  std::optional<WallTime> updatedAt;
  std::string url;
  bool operator==(const GitPullRequestEntry&) const = default;
};

// One branch the session touched, with the pull requests made from it.
struct GitBranchRow {
  std::string branch{};
  bool checkedOut = false;
  std::vector<GitPullRequestEntry> pullRequests{};
  std::optional<std::string> repository{};  // a remote, or "github.com/owner/repo"
  std::string repositoryKey{};              // the remote, else the folder
};

struct AgentGitContext {
  // "workspace", "observed", "multiple", "uncertain" or "unavailable".
  std::string state;
  // Only with the states "workspace" and "observed".
  std::optional<AgentProject> current;
  // None when the daemon did not list them (unlike an empty list).
  std::optional<std::vector<AgentProject>> checkouts;
  std::optional<AgentProject> recentProject;
  std::optional<WallTime> recentAt;
  std::optional<WallTime> observedAt;
  bool activityUncertain = false;
  std::vector<GitWorkLocation> locations;
  std::vector<GitBranchRecord> branches;
  std::vector<GitPullRequestEntry> pullRequests;
  bool truncated = false;
  std::optional<std::string> epoch;
  // Version within `epoch`; 0 when not given.
  int64_t revision = 0;

  // A context when `json` is an object with one of the five states; lists
  // are capped at 128 elements. Never throws.
  static std::optional<AgentGitContext> fromJson(const boost::json::value& json);
  // `value` when it is exactly the address of a pull-request page on the
  // recognised host ("https://host/owner/repo/pull/N", N from 1, nothing
  // after it), else none.
  static std::optional<std::string> validatedPrUrl(const boost::json::value& value);

  // The project screens show for the session: the recent project, else
  // the current one; else, given the agent's own project, a copy of it
  // without repository and branch; else none.
  std::optional<AgentProject> displayProject(const std::optional<AgentProject>& fallback) const;

  // The checked-out projects: `checkouts`, else `current`, else none.
  std::vector<AgentProject> checkedOut() const;
  // Branch rows in first-seen order: checked-out branches, branch records,
  // then the head branches of pull requests (joined to their rows).
  std::vector<GitBranchRow> branchRows() const;

  bool operator==(const AgentGitContext&) const = default;
};

// The time a pull request is sorted and shown by: merged, closed, else
// updated or created while open; none without a state.
std::optional<WallTime> pullRequestTime(const GitPullRequestEntry& pr);
// "2026-03-09 14:05" in the computer's zone.
std::string localWorkTime(WallTime t);

}  // namespace corvane
