// Worktrees prepared for an agent on this computer. A discard removes the
// worktree, and the branch made for it, only while nothing was done there.
//
//   bool removed = co_await discardPreparedWorktree({}, folder, existingBranch);
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/git_runner.h"

namespace corvane {

// True when the linked worktree at `folder` was removed. Its branch goes
// too when it was made for the worktree (marked `branch.<name>.corvane`,
// not an opened existing branch) and has no commit of its own. A main
// checkout, changed files or new commits keep everything (false).
Future<bool> discardPreparedWorktree(GitSetup setup, std::string folder, bool existingBranch);

// Puts a git folder of this computer into the state a new agent starts in:
// the folder itself on its branch, another local branch or a new branch
// made there; or a new worktree under <base>/worktrees/<repository> on a
// new, remote or existing branch. Answers the folder the agent starts in;
// fails with a RepositoryCloneException carrying the sentence to show.
struct GitProjectChoice {
  std::string gitFolder = {};
  std::string baseFolder = {};
  std::optional<std::string> branchName = std::nullopt;
  std::optional<std::string> branchRef = std::nullopt;
  bool existingBranch = false;
  bool placeholder = false;
  bool worktree = false;
};
Future<std::string> prepareGitProject(GitSetup setup, GitProjectChoice choice);

// The last part of a branch name as a folder name (at most 64 characters).
std::string worktreeFolderName(std::string_view branch);

// A free branch name of an adjective, "-" and a noun that none of the local
// branches (`refs`, "refs/heads/" refs or bare names) uses; with a number
// after it when 16 draws found none free. `random` answers 0 <= n < bound.
std::string placeholderBranch(const std::vector<std::string>& refs,
                              std::function<std::size_t(std::size_t bound)> random = nullptr);

}  // namespace corvane
