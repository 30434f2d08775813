#include "app/core/git_worktree.h"

#include <vector>

namespace corvane {

namespace {

std::vector<std::string> worktreeLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

Future<bool> discardPreparedWorktree(GitSetup setup, std::string folder, bool existingBranch) {
  auto places = runGit(setup, folder, {"rev-parse", "--path-format=absolute", "--show-toplevel", "--git-dir", "--git-common-dir"});
  GitResult where = co_await places;
  if (where.code != 0) co_return false;
  const auto lines = worktreeLines(where.output);
  if (lines.size() != 3 || lines[0].empty() || lines[1].empty() || lines[2].empty()) co_return false;
  const std::string& top = lines[0];
  const std::string& common = lines[2];
  if (lines[1] == common) co_return false;  // a main checkout
  auto headRef = runGit(setup, folder, {"symbolic-ref", "--quiet", "HEAD"});
  GitResult branchRef = co_await headRef;
  auto headCommit = runGit(setup, folder, {"rev-parse", "--verify", "HEAD"});
  GitResult commit = co_await headCommit;
  if (commit.code != 0) co_return false;
  std::string ref = branchRef.code == 0 ? branchRef.output : "";
  const std::string heads = "refs/heads/";
  const std::string name = ref.starts_with(heads) ? ref.substr(heads.size()) : "";
  bool dropBranch = false;
  if (!name.empty() && !existingBranch) {
    auto marking = runGit(setup, folder, {"config", "--get", "branch." + name + ".corvane"});
    GitResult mark = co_await marking;
    dropBranch = mark.code == 0 && !mark.output.empty();
  }
  if (dropBranch) {
    auto reading = runGit(setup, folder, {"reflog", "show", "--format=%H", ref});
    GitResult reflog = co_await reading;
    if (reflog.code != 0 || reflog.output != commit.output) co_return false;
  }
  auto removing = runGit(setup, common, {"worktree", "remove", "--", top}, std::chrono::seconds(120));
  GitResult removed = co_await removing;
  if (removed.code != 0) co_return false;
  if (dropBranch) {
    auto deleting = runGit(setup, common, {"update-ref", "-d", ref, commit.output});
    GitResult deleted = co_await deleting;
    if (deleted.code == 0) {
      auto forgetting = runGit(setup, common, {"config", "--remove-section", "branch." + name});
      co_await forgetting;
    }
  }
  co_return true;
}

}  // namespace corvane
