// Clones one GitHub repository into a new folder on this computer. git
// clones into a hidden staging folder beside the target and only a complete
// clone is moved into place; the other addresses of the same repository
// (HTTPS, SSH, the user's SSH aliases for GitHub) are tried when one gives
// no access.
//
//   auto job = std::make_shared<RepositoryClone>();
//   std::string folder = co_await job->run(*GitHubRepository::parse(link), "/home/me/corvanes");
//   job->clonedVia();   // the SSH alias that worked, if any
//
// Every failure is a RepositoryCloneException with the sentence to show.
// A job held by a shared_ptr lives until run() ends; cancel() may come
// any time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/git_runner.h"
#include "app/core/github_repository.h"
#include "app/core/ssh_hosts.h"

namespace corvane {

class RepositoryAccessDenied : public RepositoryCloneException {
 public:
  explicit RepositoryAccessDenied(const GitHubRepository& repository)
      : RepositoryCloneException("No access to " + repository.owner + "/" + repository.name + " on this computer.") {}
};

inline constexpr std::string_view kCloneStagingPrefix = ".corvane-clone-";

// The address of the folder's `origin` remote; none without a `.git` entry,
// a git that cannot start, a failure or 4 s without an answer.
Future<std::optional<std::string>> readCheckoutOrigin(std::string folder,
                                                      ProcessLauncher& launcher = ProcessLauncher::system());
// The addresses to try, in order and without repeats.
std::vector<std::string> cloneAttempts(const GitHubRepository& repository, const std::vector<std::string>& aliases);
// "host/path" of a repository address, lower-cased; none when it has none.
std::optional<std::string> repositoryIdentity(std::string_view address);
// As repositoryIdentity, with an SSH alias replaced by its real host and
// both GitHub hosts counted as the web host.
Future<std::optional<std::string>> resolvedRepositoryIdentity(
    std::string address, std::function<Future<std::optional<std::string>>(std::string alias)> resolve);

class RepositoryClone : public std::enable_shared_from_this<RepositoryClone> {
 public:
  struct Setup {
    ProcessLauncher* launcher = &ProcessLauncher::system();
    const Environment* environment = &Environment::process();
    // The SSH aliases' reader; the user's configuration when none.
    std::shared_ptr<SshHosts> hosts = nullptr;
    // A folder's origin address; readCheckoutOrigin when none.
    std::function<Future<std::optional<std::string>>(std::string folder)> originOf = nullptr;
  };
  static constexpr Duration kAttemptLimit = std::chrono::seconds(300);
  static constexpr std::size_t kErrorKept = 8192;

  RepositoryClone();
  explicit RepositoryClone(Setup setup);

  // Clones into `destination`/<name> and gives that folder; runs once.
  Future<std::string> run(GitHubRepository repository, std::string destination);
  // Kills the running git; run() then fails with "Clone cancelled.".
  void cancel();
  const std::optional<std::string>& clonedVia() const { return clonedVia_; }
  // Staging folders made and not removed yet.
  const std::vector<std::string>& stagingFolders() const { return staging_; }

 private:
  Future<std::string> runSteps(GitHubRepository repository, std::string destination);
  Future<std::string> cloneWithAccessRules(const GitHubRepository& repository, const std::string& destination);
  // The checkout folder, or none when the address gives no access.
  Future<std::optional<std::string>> attempt(std::string address, std::string destination);
  Future<bool> holdsRepository(std::string folder, std::string address);
  void removeStaging();

  Setup setup_;
  std::vector<std::string> staging_;
  std::shared_ptr<ChildProcess> running_;
  std::optional<std::string> clonedVia_;
  bool hostKeyFailure_ = false;
  bool cancelled_ = false;
  bool started_ = false;
};

}  // namespace corvane
