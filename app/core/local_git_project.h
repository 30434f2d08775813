// The git facts of a folder on this computer, read with git, in the shape
// of a daemon's "git_project_info" answer: the root, the current branch,
// the local and remote branches (which are checked out in worktrees and
// which the product made), the default branch and, for a linked worktree,
// its main checkout. Git problems become error answers, never failures.
//
//   json::object facts = co_await readLocalGitProject({}, "/home/ada/shop", false);
#pragma once

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/git_runner.h"

namespace corvane {

struct WorktreeEntry {
  std::string path;
  std::optional<std::string> ref;  // none when detached or bare
  bool usable = true;              // false when bare or prunable
};
// The entries of `git worktree list --porcelain`, main worktree first.
std::vector<WorktreeEntry> parseWorktrees(const std::string& porcelain);

// True when a `.git` entry lies in the folder or above it; also true when
// the folder cannot be resolved (git then decides).
bool insideGitCheckout(const std::string& folder);

// With `refresh`, each remote's branches are listed over the network first
// (overlapping refreshes of one repository share one listing).
Future<boost::json::object> readLocalGitProject(GitSetup setup, std::string folder, bool refresh);

}  // namespace corvane
