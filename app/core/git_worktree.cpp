#include "app/core/git_worktree.h"

#include <set>
#include <vector>

#include "app/core/secure_random.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

constexpr const char* kAdjectives[] = {
    "amber", "bold",   "brave",  "brisk", "calm",   "clever", "cosmic", "crisp", "dapper", "eager", "fancy", "gentle",
    "glad",  "golden", "happy",  "hidden", "jolly", "keen",   "kind",   "lively", "lucky", "merry", "misty", "noble",
    "polite", "proud", "quick",  "quiet", "rapid",  "rosy",   "royal",  "rustic", "shiny", "silent", "silver", "sleek",
    "smart", "snowy",  "solar",  "spry",  "steady", "sunny",  "swift",  "tidy",  "vivid",  "warm",  "witty", "zesty"};
constexpr const char* kNouns[] = {
    "badger", "beacon", "birch",  "bison",  "canyon", "cedar",  "comet",  "coral",   "crane", "delta", "falcon", "fern",
    "finch",  "fjord",  "fox",    "gecko",  "glacier", "harbor", "hawk",  "heron",   "ibis",  "island", "koala", "lagoon",
    "lark",   "lynx",   "maple",  "meadow", "meteor", "moose",  "nebula", "otter",   "owl",   "panda", "pebble", "pine",
    "puffin", "quartz", "raven",  "reef",   "river",  "robin",  "sparrow", "spruce", "tiger", "walrus", "willow", "zebra"};

std::size_t secureBelow(std::size_t bound) {
  uint64_t n = 0;
  fillSecureRandom(std::span(reinterpret_cast<unsigned char*>(&n), sizeof n));
  return static_cast<std::size_t>(n % bound);
}

}  // namespace

std::string placeholderBranch(const std::vector<std::string>& refs, std::function<std::size_t(std::size_t)> random) {
  if (!random) random = secureBelow;
  std::set<std::string> taken;
  for (const std::string& r : refs) taken.insert(r.starts_with("refs/heads/") ? r.substr(11) : r);
  std::string name;
  for (int draw = 0; draw < 17; ++draw) {
    name = std::string(kAdjectives[random(std::size(kAdjectives))]) + "-" + kNouns[random(std::size(kNouns))];
    if (draw < 16 && !taken.contains(name)) return name;
  }
  if (!taken.contains(name)) return name;
  for (int n = 2;; ++n) {
    std::string numbered = name + "-" + std::to_string(n);
    if (!taken.contains(numbered)) return numbered;
  }
}

Future<bool> discardPreparedWorktree(GitSetup setup, std::string folder, bool existingBranch) {
  if (!validGitPath(folder)) co_return false;
  auto places = runGit(setup, folder, {"rev-parse", "--path-format=absolute", "--show-toplevel", "--git-dir", "--git-common-dir"});
  GitResult where = co_await places;
  if (where.code != 0) co_return false;
  const auto lines = splitText(where.output, '\n');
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
