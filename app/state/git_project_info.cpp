#include "app/state/git_project_info.h"

#include "app/core/git_runner.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

// "a/b/c/d" without its first three parts: "d".
std::string withoutThreeParts(const std::string& ref) {
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    at = ref.find('/', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  return ref.substr(at);
}

const GitBranch* branchWithRef(const GitProjectInfo& info, const std::string& ref) {
  for (const GitBranch& b : info.branches) {
    if (b.ref == ref) return &b;
  }
  return nullptr;
}

const GitBranch* localBranch(const GitProjectInfo& info, const std::string& name) {
  return branchWithRef(info, "refs/heads/" + name);
}

}  // namespace

GitProjectInfo GitProjectInfo::fromJson(const boost::json::object& reply) {
  GitProjectInfo info;
  auto text = [&](const char* key, std::optional<std::string>& out) {
    const auto* v = reply.if_contains(key);
    if (!v || v->is_null()) return true;
    if (!v->is_string()) return false;
    out = std::string(v->get_string());
    return true;
  };
  if (!text("branch", info.branch) || !text("error", info.error) || !text("mainBranch", info.mainBranch)) {
    return failed();
  }
  const auto* isGit = reply.if_contains("isGit");
  info.isGit = isGit && isGit->is_bool() && isGit->get_bool();
  auto path = [&](const char* key, std::optional<std::string>& out, bool (*valid)(std::string_view)) {
    const auto* v = reply.if_contains(key);
    if (v && v->is_string() && valid(v->get_string())) out = std::string(v->get_string());
  };
  path("mainFolder", info.mainFolder, validGitPath);
  path("root", info.root, validGitPath);
  path("defaultRef", info.defaultRef, validGitRef);
  if (const auto* list = reply.if_contains("branches"); list && list->is_array()) {
    for (const auto& entry : list->get_array()) {
      if (!entry.is_object()) continue;
      const auto& o = entry.get_object();
      const auto* ref = o.if_contains("ref");
      const auto* name = o.if_contains("name");
      if (!ref || !ref->is_string() || !name || !name->is_string()) continue;
      GitBranch b{.ref = std::string(ref->get_string()), .name = std::string(name->get_string())};
      const auto* remote = o.if_contains("remote");
      b.remote = remote && remote->is_bool() && remote->get_bool();
      if (const auto* w = o.if_contains("worktree"); w && w->is_string()) b.worktree = std::string(w->get_string());
      const auto* mine = o.if_contains("corvane");
      b.corvane = mine && mine->is_bool() && mine->get_bool();
      info.branches.push_back(std::move(b));
    }
  }
  return info;
}

bool hasNoCommits(const GitProjectInfo& info) { return info.isGit && info.branches.empty(); }

bool worktreeByDefault(const GitProjectInfo& info) { return info.isGit && !hasNoCommits(info); }

std::optional<std::string> currentBranchRef(const GitProjectInfo& info) {
  if (!info.branch) return std::nullopt;
  const std::string ref = "refs/heads/" + *info.branch;
  return branchWithRef(info, ref) ? std::optional<std::string>(ref) : std::nullopt;
}

std::optional<std::string> defaultBranchRef(const GitProjectInfo& info, bool worktree) {
  if (!worktree) return currentBranchRef(info);
  std::vector<std::string> candidates;
  if (info.defaultRef) {
    candidates.push_back("refs/heads/" + withoutThreeParts(*info.defaultRef));
    candidates.push_back(*info.defaultRef);
  }
  candidates.push_back("refs/heads/main");
  candidates.push_back("refs/remotes/origin/main");
  for (const std::string& c : candidates) {
    if (branchWithRef(info, c)) return c;
  }
  return currentBranchRef(info);
}

std::optional<std::string> newBranchHere(const GitProjectInfo& info, const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  std::string trimmed(trimWhiteSpace(*name));
  if (trimmed.empty() || localBranch(info, trimmed)) return std::nullopt;
  return trimmed;
}

WorktreePlan planWorktree(const GitProjectInfo& info, const std::optional<std::string>& from,
                          const std::optional<std::string>& name, const std::string& placeholder) {
  using Start = WorktreePlan::Start;
  auto onLocal = [&](const GitBranch& b, bool chosen) {
    const bool checkedOut = info.branch && "refs/heads/" + *info.branch == b.ref;
    if (!checkedOut) return WorktreePlan{b.worktree ? Start::openWorktree : Start::existingBranch, b.name, std::nullopt};
    if (chosen) return WorktreePlan{Start::unavailable, b.name, std::nullopt};
    return WorktreePlan{Start::newBranch, placeholder, from};
  };
  const std::string trimmed = name ? std::string(trimWhiteSpace(*name)) : "";
  if (!trimmed.empty()) {
    if (const GitBranch* b = localBranch(info, trimmed)) return onLocal(*b, true);
    return WorktreePlan{Start::newBranch, trimmed, from};
  }
  const WorktreePlan placeholderPlan{Start::newBranch, placeholder, from};
  if (!from || *from == "refs/heads/main" || *from == "refs/remotes/origin/main" || from == info.defaultRef ||
      (info.defaultRef && *from == "refs/heads/" + withoutThreeParts(*info.defaultRef))) {
    return placeholderPlan;
  }
  if (from->starts_with("refs/heads/")) {
    if (const GitBranch* b = localBranch(info, from->substr(11))) return onLocal(*b, false);
    return placeholderPlan;
  }
  const std::string shortName = withoutThreeParts(*from);
  if (const GitBranch* b = localBranch(info, shortName)) return onLocal(*b, false);
  return WorktreePlan{Start::newBranch, shortName, from};
}

std::optional<ProjectFolderRequest> gitFolderRequest(const std::string& folder, const GitProjectInfo& info,
                                                     const std::optional<std::string>& name,
                                                     std::optional<std::string> from, const std::string& placeholder,
                                                     bool worktree) {
  if (hasNoCommits(info)) return std::nullopt;
  if (!from) from = defaultBranchRef(info, worktree);
  if (!worktree) {
    if (auto here = newBranchHere(info, name)) {
      return ProjectFolderRequest{.gitSource = folder, .branchRef = "refs/heads/" + *here, .branchName = *here};
    }
    if (!from) return std::nullopt;
    return ProjectFolderRequest{.gitSource = folder, .branchRef = *from};
  }
  const WorktreePlan plan = planWorktree(info, from, name, placeholder);
  switch (plan.start) {
    case WorktreePlan::Start::openWorktree:
      return ProjectFolderRequest{.gitSource = folder, .branchRef = "refs/heads/" + plan.branch};
    case WorktreePlan::Start::existingBranch:
      return ProjectFolderRequest{.gitSource = folder,
                                  .branchRef = "refs/heads/" + plan.branch,
                                  .branchName = plan.branch,
                                  .worktree = true,
                                  .existingBranch = true};
    case WorktreePlan::Start::newBranch:
    case WorktreePlan::Start::unavailable:
      break;
  }
  return ProjectFolderRequest{.gitSource = folder,
                              .branchRef = plan.from,
                              .branchName = plan.branch,
                              .worktree = true,
                              .placeholder = plan.branch == placeholder};
}

}  // namespace corvane
