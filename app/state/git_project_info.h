// The git facts of a folder as the daemon's "git_project_info" reply gives
// them, and what a new agent's folder request makes of them: whether a
// worktree is the default, which branch to start from, and the request
// itself.
//
//   GitProjectInfo info = GitProjectInfo::fromJson(reply);
//   auto request = gitFolderRequest(folder, info, std::nullopt, std::nullopt, placeholder, worktreeByDefault(info));
#pragma once

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/state/project_folder_request.h"

namespace corvane {

struct GitBranch {
  std::string ref;   // refs/heads/x or refs/remotes/origin/x
  std::string name;  // remote names keep their remote (origin/x)
  bool remote = false;
  std::optional<std::string> worktree = std::nullopt;  // the worktree that has it checked out
  bool corvane = false;                                // made by the product
};

struct GitProjectInfo {
  bool isGit = false;
  std::optional<std::string> branch = std::nullopt;  // none when detached
  std::optional<std::string> error = std::nullopt;
  std::optional<std::string> mainFolder = std::nullopt;  // of a linked worktree
  std::optional<std::string> mainBranch = std::nullopt;
  std::optional<std::string> defaultRef = std::nullopt;
  std::optional<std::string> root = std::nullopt;
  std::vector<GitBranch> branches = {};

  // A value of the wrong type gives the failed facts.
  static GitProjectInfo fromJson(const boost::json::object& reply);
  static GitProjectInfo failed() { return GitProjectInfo{.error = "UNAVAILABLE"}; }
};

bool hasNoCommits(const GitProjectInfo& info);
bool worktreeByDefault(const GitProjectInfo& info);
std::optional<std::string> currentBranchRef(const GitProjectInfo& info);
std::optional<std::string> defaultBranchRef(const GitProjectInfo& info, bool worktree);
// The trimmed name when no local branch has it.
std::optional<std::string> newBranchHere(const GitProjectInfo& info, const std::optional<std::string>& name);

struct WorktreePlan {
  enum class Start { openWorktree, existingBranch, newBranch, unavailable };
  Start start = Start::newBranch;
  std::string branch;
  std::optional<std::string> from = std::nullopt;
};
WorktreePlan planWorktree(const GitProjectInfo& info, const std::optional<std::string>& from,
                          const std::optional<std::string>& name, const std::string& placeholder);

// The request that starts an agent in a git folder; none for a project
// without commits (or in place without a branch to start from).
std::optional<ProjectFolderRequest> gitFolderRequest(const std::string& folder, const GitProjectInfo& info,
                                                     const std::optional<std::string>& name,
                                                     std::optional<std::string> from, const std::string& placeholder,
                                                     bool worktree);

}  // namespace corvane
