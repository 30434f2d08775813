// Worktree preparation: a fixed sequence of git commands, each refusal with
// the one sentence the new-session form shows.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <vector>

#include "app/core/git_worktree.h"
#include "app/core/local_git_project.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

constexpr const char* kChooseProject = "Choose a Git project and branch.";
constexpr const char* kBranchGone = "That branch is no longer available. Choose another branch.";
constexpr const char* kDiskFull = "Not enough disk space to create the worktree. Free space on this machine, then retry.";
constexpr const char* kNoWorktreeFolder = "Could not create a worktree folder. Check folder permissions, then retry.";

struct RemoteBranch {
  std::string remote;
  std::string branch;
  std::string refspec;
};

bool remoteNameChar(char c, bool first) {
  const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_';
  return first ? plain : plain || c == '-';
}

std::optional<RemoteBranch> remoteBranchOf(const std::optional<std::string>& ref) {
  const std::string prefix = "refs/remotes/";
  if (!ref || !ref->starts_with(prefix)) return std::nullopt;
  const std::string rest = ref->substr(prefix.size());
  const auto slash = rest.find('/');
  if (slash == std::string::npos || slash == 0) return std::nullopt;
  const std::string remote = rest.substr(0, slash);
  const std::string branch = rest.substr(slash + 1);
  for (std::size_t i = 0; i < remote.size(); ++i) {
    if (!remoteNameChar(remote[i], i == 0)) return std::nullopt;
  }
  if (branch.empty() || !remoteNameChar(branch[0], true) || branch[0] == '-' || hasWhiteSpace(branch) ||
      branch == "HEAD") {
    return std::nullopt;
  }
  return RemoteBranch{remote, branch, "+refs/heads/" + branch + ":refs/remotes/" + remote + "/" + branch};
}

bool diskFull(const std::string& text) {
  const std::string lower = toLowerAscii(text);
  return lower.find("no space left on device") != std::string::npos ||
         lower.find("disk quota exceeded") != std::string::npos;
}

std::vector<std::string> lineList(const std::string& text) {
  std::vector<std::string> lines = splitText(text, '\n');
  std::erase_if(lines, [](const std::string& l) { return l.empty(); });
  return lines;
}

std::string withPrefix(const std::string& folder, const std::string& prefix) {
  std::string p = prefix;
  if (p.ends_with('/')) p.pop_back();
  return p.empty() ? folder : joinPath(folder, p);
}

[[noreturn]] void refuse(const std::string& sentence) { throw RepositoryCloneException(sentence); }

// The worktree folder under <base>/worktrees/<repository>, reserved.
std::string reserveWorktreeFolder(const std::string& base, const std::string& repository, const std::string& name) {
  FileSystem& fs = LocalFileSystem::instance();
  try {
    const std::string parent = joinPath(joinPath(base, "worktrees"), repository);
    fs.createDirectories(parent);
    const std::string folder = worktreeFolderName(name);
    for (int n = 1; n <= 100; ++n) {
      const std::string path = joinPath(parent, n == 1 ? folder : folder + "-" + std::to_string(n));
      FolderCommandResult r = reserveDirectory(fs, path);
      if (r.exitCode == 0) return path;
      if (diskFull(r.stderrText)) refuse(kDiskFull);
      if (fs.typeOf(path) == EntryType::None) throw FileSystemError(r.stderrText, path, 0);
    }
    throw FileSystemError("Every worktree folder name is taken", parent, 0);
  } catch (const FileSystemError& e) {
    if (e.code() == ENOSPC || e.code() == 69 || e.code() == EDQUOT) refuse(kDiskFull);
    refuse(kNoWorktreeFolder);
  }
}

// The untracked files `.worktreeinclude` names (in git's ignore form) that
// git's own rules hide, copied into a new worktree; failures stop quietly.
// No folder on the way to a copied file may be a link: the checkout decides
// what stands there, and a link would take the copy outside the worktree.
bool plainFoldersOnTheWay(const std::string& root, const std::vector<std::string>& parts) {
  std::error_code ec;
  std::string at = root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    at = joinPath(at, parts[i]);
    const std::filesystem::file_type type = std::filesystem::symlink_status(at, ec).type();
    if (type == std::filesystem::file_type::not_found) return true;
    if (type != std::filesystem::file_type::directory) return false;
  }
  return true;
}

Future<void> copyIncludedFiles(GitSetup setup, std::string top, std::string worktree) {
  const std::string include = joinPath(top, ".worktreeinclude");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(include, ec)) co_return;
  try {
    auto listing = runGit(setup, top, {"ls-files", "-z", "--others", "--ignored", "--directory", "--exclude-from=" + include});
    GitResult candidates = co_await listing;
    auto hiding = runGit(setup, top, {"ls-files", "-z", "--others", "--ignored", "--directory", "--exclude-standard"});
    GitResult hidden = co_await hiding;
    auto entries = [](const GitResult& r) {
      std::vector<std::string> list = r.code == 0 ? splitText(r.output, '\0') : std::vector<std::string>{};
      std::erase_if(list, [](const std::string& e) { return e.empty(); });
      return list;
    };
    const std::vector<std::string> hiddenEntries = entries(hidden);
    std::vector<std::string> kept;
    for (const std::string& c : entries(candidates)) {
      const bool isHidden = std::any_of(hiddenEntries.begin(), hiddenEntries.end(), [&](const std::string& h) {
        return c == h || (h.ends_with('/') && c.starts_with(h));
      });
      if (isHidden && kept.size() < 200) kept.push_back(c);
    }
    for (std::string rel : kept) {
      if (rel.ends_with('/')) rel.pop_back();
      const auto parts = splitText(rel, '/');
      if (std::find(parts.begin(), parts.end(), "..") != parts.end()) continue;
      const std::string target = joinPath(worktree, rel);
      if (!plainFoldersOnTheWay(worktree, parts)) continue;
      if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found) continue;
      std::filesystem::create_directories(parentPath(target), ec);
      copyTree(joinPath(top, rel), target);
    }
  } catch (const FileSystemError&) {
  } catch (const RepositoryCloneException&) {
  }
}

}  // namespace

std::string worktreeFolderName(std::string_view branch) {
  const auto slash = branch.rfind('/');
  std::string_view last = slash == std::string_view::npos ? branch : branch.substr(slash + 1);
  std::string name;
  for (char c : last) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') name += c;
  }
  name.erase(0, name.find_first_not_of(".-") == std::string::npos ? name.size() : name.find_first_not_of(".-"));
  if (name.empty()) return "worktree";
  if (name.size() > 64) name.resize(64);
  return name;
}

Future<std::string> prepareGitProject(GitSetup setup, GitProjectChoice c) {
  const std::string& folder = c.gitFolder;
  if (!validGitPath(folder) || (c.branchRef && !validGitRef(*c.branchRef)) ||
      (c.branchName && !plausibleBranchName(*c.branchName)) || (c.existingBranch && !c.branchName)) {
    refuse(kChooseProject);
  }
  auto git = [&](std::vector<std::string> args, Duration timeout = std::chrono::seconds(4)) {
    return runGit(setup, folder, std::move(args), timeout);
  };
  auto step1 = git({"rev-parse", "--show-toplevel"});
  GitResult top = co_await step1;
  if (top.code != 0) refuse("Choose a Git working folder.");
  const bool newBranchHere = !c.worktree && c.branchName && !c.existingBranch;
  const std::optional<RemoteBranch> remoteStart =
      c.worktree && !c.existingBranch ? remoteBranchOf(c.branchRef) : std::nullopt;
  std::string startRef = c.existingBranch                ? "refs/heads/" + *c.branchName
                         : (newBranchHere || !c.branchRef) ? std::string("HEAD")
                                                           : *c.branchRef;
  if (c.branchRef && !newBranchHere && !remoteStart) {
    auto step2 = git({"show-ref", "--verify", "--hash", "--", *c.branchRef});
    GitResult shown = co_await step2;
    if (shown.code != 0) refuse(kBranchGone);
  }
  std::optional<std::string> upstream;
  if (c.worktree && !c.existingBranch && c.branchRef && !remoteStart) {
    auto step3 = git({"for-each-ref", "--format=%(upstream)", *c.branchRef});
    GitResult up = co_await step3;
    if (up.code == 0 && remoteBranchOf(up.output)) upstream = up.output;
  }
  std::optional<RemoteBranch> fetching = remoteStart ? remoteStart : remoteBranchOf(upstream);
  if (fetching) {
    try {
      auto step4 = git({"fetch", "--quiet", "--no-tags", fetching->remote, fetching->refspec}, std::chrono::seconds(10));
      co_await step4;
    } catch (const RepositoryCloneException&) {
    }
  }
  if (upstream) {
    auto step5 = git({"merge-base", "--is-ancestor", *c.branchRef, *upstream});
    GitResult behind = co_await step5;
    if (behind.code == 0) startRef = *upstream;
  }
  auto step6 = git({"rev-parse", "--verify", "--end-of-options", startRef + "^{commit}"});
  GitResult commit = co_await step6;
  if (commit.code != 0) refuse("Worktree needs a branch with at least one commit. Turn Worktree off for an empty repository.");
  auto step7 = git({"rev-parse", "--show-prefix"});
  GitResult prefixed = co_await step7;
  if (prefixed.code != 0) refuse("Could not read the project folder.");
  const std::string prefix = prefixed.output;
  if (!prefix.empty()) {
    std::string sub = prefix;
    if (sub.ends_with('/')) sub.pop_back();
    auto step8 = git({"cat-file", "-t", commit.output + ":" + sub});
    GitResult kind = co_await step8;
    if (kind.code != 0 || kind.output != "tree") refuse("This folder is not in the selected branch. Choose the repository root.");
  }
  auto step9 = git({"worktree", "list", "--porcelain"});
  GitResult listed = co_await step9;
  const std::vector<WorktreeEntry> worktrees = listed.code == 0 ? parseWorktrees(listed.output) : std::vector<WorktreeEntry>{};

  if (newBranchHere) {
    const std::string& name = *c.branchName;
    auto step10 = git({"show-ref", "--verify", "--quiet", "--", "refs/heads/" + name});
    GitResult step10Result = co_await step10;
    if (step10Result.code == 0) {
      refuse("A branch named " + name + " already exists. Choose it instead.");
    }
    auto step11 = git({"check-ref-format", "--branch", name});
    GitResult step11Result = co_await step11;
    if (step11Result.code != 0) refuse(name + " is not a valid branch name.");
    auto step12 = git({"switch", "-c", name});
    GitResult step12Result = co_await step12;
    if (step12Result.code == 0) co_return folder;
    refuse("Could not create " + name + " here.");
  }
  if (!c.worktree) {
    if (!c.branchRef || !c.branchRef->starts_with("refs/heads/")) refuse("Choose a local branch, or turn Worktree on.");
    auto step13 = git({"symbolic-ref", "--quiet", "HEAD"});
    GitResult head = co_await step13;
    if (head.code == 0 && head.output == *c.branchRef) co_return folder;
    for (const WorktreeEntry& w : worktrees) {
      std::error_code ec;
      if (w.usable && w.ref == *c.branchRef && std::filesystem::exists(w.path, ec)) co_return withPrefix(w.path, prefix);
    }
    auto step14 = git({"status", "--porcelain"});
    GitResult status = co_await step14;
    if (status.code != 0 || !status.output.empty()) {
      refuse("This folder has uncommitted changes. Commit or stash them before switching branches, or turn Worktree on.");
    }
    auto step15 = git({"switch", "--", c.branchRef->substr(11)}, std::chrono::seconds(120));
    GitResult switched = co_await step15;
    if (switched.code == 0) co_return folder;
    refuse("Could not switch branches. Commit or stash conflicting changes, or turn Worktree on.");
  }

  const std::string repository =
      baseName(!worktrees.empty() && worktrees[0].usable ? worktrees[0].path : top.output);
  auto step16 = git({"for-each-ref", "--format=%(refname)", "refs/heads"});
  GitResult heads = co_await step16;
  std::set<std::string> local;
  for (const std::string& line : lineList(heads.output)) local.insert(line);
  const bool placeholder = c.placeholder || !c.branchName;
  std::string name = c.branchName ? *c.branchName
                                  : placeholderBranch(std::vector<std::string>(local.begin(), local.end()));
  if (placeholder && !c.existingBranch) {
    const std::string base = name;
    for (int n = 2; local.contains("refs/heads/" + name); ++n) name = base + "-" + std::to_string(n);
  }
  if (c.existingBranch) {
    if (!local.contains("refs/heads/" + name)) refuse(kBranchGone);
    for (const WorktreeEntry& w : worktrees) {
      if (w.ref == "refs/heads/" + name) refuse(name + " is checked out in another worktree. Turn Worktree off to open it there.");
    }
  } else {
    if (local.contains("refs/heads/" + name)) refuse("A branch named " + name + " already exists. Choose another name.");
    auto step17 = git({"check-ref-format", "--branch", name});
    GitResult step17Result = co_await step17;
    if (step17Result.code != 0) refuse(name + " is not a valid branch name.");
  }
  const std::string worktreeFolder = reserveWorktreeFolder(c.baseFolder, repository, name);
  const bool tracking = !c.existingBranch && remoteStart && remoteStart->branch == name;
  if (tracking) {
    auto step18 = git({"config", "--get-all", "remote." + remoteStart->remote + ".fetch"});
    GitResult specs = co_await step18;
    std::set<std::string> present;
    for (std::string line : lineList(specs.output)) {
      if (line.starts_with('+')) line.erase(0, 1);
      present.insert(line);
    }
    const std::string plainSpec = remoteStart->refspec.substr(1);
    if (!present.contains(plainSpec) && !present.contains("refs/heads/*:refs/remotes/" + remoteStart->remote + "/*")) {
      auto step19 = git({"config", "--add", "remote." + remoteStart->remote + ".fetch", remoteStart->refspec});
      GitResult added = co_await step19;
      if (added.code != 0) refuse("Could not set up branch tracking. Check Git permissions, then retry.");
    }
  }
  std::vector<std::string> add;
  if (c.existingBranch) {
    add = {"worktree", "add", "--", worktreeFolder, name};
  } else if (tracking) {
    add = {"worktree", "add", "--track", "-b", name, "--", worktreeFolder, *c.branchRef};
  } else {
    add = {"worktree", "add", "--no-track", "-b", name, "--", worktreeFolder, commit.output};
  }
  auto step20 = git(add, std::chrono::seconds(120));
  GitResult made = co_await step20;
  if (made.code != 0) {
    if (diskFull(made.errorOutput)) refuse(kDiskFull);
    refuse("Could not create the worktree at " + worktreeFolder + ". Check Git and folder permissions, then retry.");
  }
  if (!c.existingBranch) {
    auto step21 = git({"config", "branch." + name + ".corvane", placeholder ? "placeholder" : "created"});
    co_await step21;
  }
  auto copying = copyIncludedFiles(setup, top.output, worktreeFolder);
  co_await copying;
  co_return withPrefix(worktreeFolder, prefix);
}

}  // namespace corvane
