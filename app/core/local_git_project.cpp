#include "app/core/local_git_project.h"

#include <boost/json/array.hpp>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "app/core/text_units.h"

namespace corvane {

namespace {

namespace gfs = std::filesystem;
using RemoteLists = std::vector<std::pair<std::string, std::optional<std::vector<std::string>>>>;

std::string realPathOf(const std::string& path) {
  std::error_code ec;
  gfs::path real = gfs::canonical(path, ec);
  return ec ? gfs::path(path).lexically_normal().string() : real.string();
}

std::map<std::string, Future<RemoteLists>>& branchRefreshes() {
  static std::map<std::string, Future<RemoteLists>> table;
  return table;
}

Future<RemoteLists> listRemotes(GitSetup setup, std::string folder) {
  auto naming = runGit(setup, folder, {"remote"});
  GitResult names = co_await naming;
  if (names.code != 0) throw RepositoryCloneException("Git is unavailable.");
  std::vector<std::string> remotes;
  std::vector<Future<GitResult>> listings;
  for (const std::string& line : splitText(names.output, '\n')) {
    if (line.empty()) continue;
    remotes.push_back(line);
    listings.push_back(runGit(setup, folder, {"ls-remote", "--heads", "--", line}, std::chrono::seconds(8)));
  }
  for (auto& l : listings) l.ignore();
  RemoteLists result;
  for (std::size_t i = 0; i < remotes.size(); ++i) {
    std::optional<std::vector<std::string>> branches;
    try {
      GitResult listed = co_await listings[i];
      if (listed.code == 0) {
        branches.emplace();
        for (const std::string& line : splitText(listed.output, '\n')) {
          auto fields = splitText(line, '\t');
          if (fields.size() == 2 && fields[1].starts_with("refs/heads/")) branches->push_back(fields[1].substr(11));
        }
      }
    } catch (const RepositoryCloneException&) {
    }
    result.emplace_back(remotes[i], std::move(branches));
  }
  co_return result;
}

Future<RemoteLists> refreshRemoteBranches(GitSetup setup, std::string folder) {
  auto locating = runGit(setup, folder, {"rev-parse", "--git-common-dir"});
  GitResult common = co_await locating;
  if (common.code != 0) throw RepositoryCloneException("Git is unavailable.");
  const std::string dir = gfs::path(common.output).is_absolute() ? common.output : joinPath(folder, common.output);
  const std::string key = realPathOf(dir);
  if (auto running = branchRefreshes().find(key); running != branchRefreshes().end()) {
    Future<RemoteLists> shared = running->second;
    co_return co_await shared;
  }
  Future<RemoteLists> refresh = listRemotes(setup, folder);
  branchRefreshes().insert_or_assign(key, refresh);
  try {
    RemoteLists lists = co_await refresh;
    branchRefreshes().erase(key);
    co_return lists;
  } catch (...) {
    branchRefreshes().erase(key);
    throw;
  }
}

std::optional<std::string> mainCheckout(const std::string& root, const std::vector<WorktreeEntry>& worktrees) {
  if (worktrees.size() < 2 || !worktrees[0].usable) return std::nullopt;
  const std::string here = realPathOf(root);
  if (realPathOf(worktrees[0].path) == here) return std::nullopt;
  for (std::size_t i = 1; i < worktrees.size(); ++i) {
    if (realPathOf(worktrees[i].path) == here) return worktrees[0].path;
  }
  return std::nullopt;
}

Future<boost::json::object> readFacts(GitSetup setup, std::string folder, bool refresh) {
  namespace json = boost::json;
  auto topLevel = runGit(setup, folder, {"rev-parse", "--show-toplevel"});
  GitResult top = co_await topLevel;
  if (top.code == 128) co_return json::object{{"isGit", false}};
  if (top.code != 0) co_return json::object{{"error", "GIT_UNAVAILABLE"}};
  const std::string root = top.output;
  std::optional<RemoteLists> lists;
  if (refresh) {
    try {
      auto refreshing = refreshRemoteBranches(setup, folder);
      lists = co_await refreshing;
    } catch (const RepositoryCloneException&) {
    }
  }
  Future<GitResult> head = runGit(setup, folder, {"symbolic-ref", "--quiet", "HEAD"});
  Future<GitResult> refs = runGit(setup, folder,
                                  {"for-each-ref", "--format=%(refname)%09%(refname:short)%09%(symref)", "refs/heads",
                                   "refs/remotes"});
  Future<GitResult> trees = runGit(setup, folder, {"worktree", "list", "--porcelain"});
  Future<GitResult> originHead = runGit(setup, folder, {"symbolic-ref", "--quiet", "refs/remotes/origin/HEAD"});
  Future<GitResult> marks = runGit(setup, folder, {"config", "--get-regexp", "^branch\\..*\\.corvane$"});
  for (Future<GitResult>* f : {&head, &refs, &trees, &originHead, &marks}) f->ignore();
  GitResult headRef = co_await head;
  GitResult refList = co_await refs;
  GitResult treeList = co_await trees;
  GitResult defaultHead = co_await originHead;
  GitResult markList = co_await marks;
  std::set<std::string> marked;
  for (const std::string& line : splitText(markList.output, '\n')) {
    const std::string word = line.substr(0, line.find(' '));
    if (word.size() > 15 && word.starts_with("branch.") && word.ends_with(".corvane")) {
      marked.insert(word.substr(7, word.size() - 15));
    }
  }
  if (refList.code != 0) co_return json::object{{"error", "GIT_UNAVAILABLE"}};
  struct Entry {
    std::string ref;
    std::string name;
    bool remote;
  };
  std::vector<Entry> entries;
  for (const std::string& line : splitText(refList.output, '\n')) {
    auto fields = splitText(line, '\t');
    if (fields.size() != 3 || !fields[2].empty()) continue;
    entries.push_back({fields[0], fields[1], fields[0].starts_with("refs/remotes/")});
  }
  bool allListed = lists.has_value();
  if (lists) {
    for (const auto& [remote, branches] : *lists) {
      if (!branches) {
        allListed = false;
        continue;
      }
      const std::string prefix = "refs/remotes/" + remote + "/";
      std::erase_if(entries, [&](const Entry& e) { return e.ref.starts_with(prefix); });
      for (const std::string& b : *branches) entries.push_back({prefix + b, remote + "/" + b, true});
    }
  }
  auto hasRef = [&](const std::string& ref) {
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.ref == ref; });
  };
  std::optional<std::string> defaultRef;
  std::vector<std::string> candidates;
  if (defaultHead.code == 0) candidates.push_back(defaultHead.output);
  candidates.push_back("refs/remotes/origin/main");
  candidates.push_back("refs/remotes/origin/master");
  for (const std::string& c : candidates) {
    if (!defaultRef && hasRef(c)) defaultRef = c;
  }
  std::vector<WorktreeEntry> worktrees = treeList.code == 0 ? parseWorktrees(treeList.output) : std::vector<WorktreeEntry>{};
  std::map<std::string, std::string> checkedOut;
  for (const WorktreeEntry& w : worktrees) {
    if (w.usable && w.ref) checkedOut.emplace(*w.ref, w.path);
  }
  json::object answer;
  answer["isGit"] = true;
  if (refresh) answer["refreshed"] = allListed;
  answer["root"] = root;
  const std::string heads = "refs/heads/";
  if (headRef.code == 0 && headRef.output.starts_with(heads)) {
    answer["branch"] = headRef.output.substr(heads.size());
  } else {
    answer["branch"] = nullptr;
  }
  if (std::optional<std::string> main = mainCheckout(root, worktrees)) {
    auto prefixing = runGit(setup, folder, {"rev-parse", "--show-prefix"});
    GitResult prefix = co_await prefixing;
    std::string sub = prefix.code == 0 ? prefix.output : "";
    if (sub.ends_with('/')) sub.pop_back();
    std::string mainFolder = *main;
    std::error_code ec;
    if (!sub.empty() && gfs::exists(joinPath(*main, sub), ec)) mainFolder = joinPath(*main, sub);
    answer["mainFolder"] = mainFolder;
    if (worktrees[0].ref && worktrees[0].ref->starts_with(heads)) answer["mainBranch"] = worktrees[0].ref->substr(heads.size());
  }
  if (defaultRef) answer["defaultRef"] = *defaultRef;
  json::array branches;
  for (const Entry& e : entries) {
    json::object b{{"ref", e.ref}, {"name", e.name}, {"remote", e.remote}};
    if (auto w = checkedOut.find(e.ref); w != checkedOut.end()) b["worktree"] = w->second;
    if (!e.remote && (marked.contains(e.name) || e.name.starts_with("corvane/"))) b["corvane"] = true;
    branches.push_back(std::move(b));
  }
  answer["branches"] = std::move(branches);
  co_return answer;
}

}  // namespace

std::vector<WorktreeEntry> parseWorktrees(const std::string& porcelain) {
  std::vector<WorktreeEntry> out;
  // Blocks end at a line end followed by optional white space and another.
  std::vector<std::string> blocks;
  std::string block;
  for (const std::string& line : splitText(porcelain, '\n')) {
    std::string bare = line;
    if (!bare.empty() && bare.back() == '\r') bare.pop_back();
    if (bare.find_first_not_of(" \t") == std::string::npos) {
      if (!block.empty()) blocks.push_back(std::move(block));
      block.clear();
      continue;
    }
    block += bare + "\n";
  }
  if (!block.empty()) blocks.push_back(std::move(block));
  for (const std::string& b : blocks) {
    WorktreeEntry e;
    bool named = false;
    for (const std::string& line : splitText(b, '\n')) {
      if (!named && line.starts_with("worktree ")) {
        e.path = line.substr(9);
        named = true;
      } else if (!e.ref && line.starts_with("branch ")) {
        e.ref = line.substr(7);
      }
      if (line == "bare" || line.starts_with("prunable")) e.usable = false;
    }
    if (named) out.push_back(std::move(e));
  }
  return out;
}

bool insideGitCheckout(const std::string& folder) {
  std::error_code ec;
  gfs::path at = gfs::canonical(folder, ec);
  if (ec) return true;
  while (true) {
    std::error_code seen;
    if (gfs::exists(at / ".git", seen)) return true;
    gfs::path parent = at.parent_path();
    if (parent == at || parent.empty()) return false;
    at = parent;
  }
}

Future<boost::json::object> readLocalGitProject(GitSetup setup, std::string folder, bool refresh) {
  namespace json = boost::json;
  if (!validGitPath(folder)) co_return json::object{{"error", "INVALID_PATH"}};
  if (!insideGitCheckout(folder)) co_return json::object{{"isGit", false}};
  try {
    auto reading = readFacts(setup, folder, refresh);
    co_return co_await reading;
  } catch (const RepositoryCloneException&) {
    co_return json::object{{"error", "GIT_UNAVAILABLE"}};
  }
}

}  // namespace corvane
