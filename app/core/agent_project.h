// The project folder of an agent session as the daemon reports it, read
// with the checks every reader applies.
//
//   std::optional<AgentProject> p = AgentProject::fromJson(json_rules::field(agent, "project"));
//   if (p && p->shownBranch()) ...
#pragma once

#include <boost/json/value.hpp>

#include <optional>
#include <string>

namespace corvane {

struct AgentProject {
  std::string name;
  std::string cwd;
  std::optional<std::string> root;
  std::optional<std::string> remote;
  std::optional<std::string> repository;
  // "Detached " and a short commit id when the checkout is not on a branch.
  std::optional<std::string> branch;
  bool worktree = false;
  // The branch is a placeholder not yet given its final name.
  bool branchPending = false;

  // A project when `json` is an object whose `name` and `cwd` are usable
  // texts; a flawed optional field is left absent. Never throws.
  static std::optional<AgentProject> fromJson(const boost::json::value& json);

  bool detached() const;
  // A short label: the repository's last name without ".git", else the
  // folder's last name.
  std::string label() const;
  // The branch to show: none while pending or detached.
  std::optional<std::string> shownBranch() const;

  bool operator==(const AgentProject&) const = default;
};

}  // namespace corvane
