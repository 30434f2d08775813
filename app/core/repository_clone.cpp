#include "app/core/repository_clone.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "app/core/agent_git_context.h"
#include "app/core/home_dir.h"
#include "app/core/secure_random.h"
#include "app/core/state_error.h"
#include "app/core/text_pattern.h"
#include "app/core/text_units.h"
#include "app/core/uri_text.h"
#include "app/platform/ascii_text.h"

namespace corvane {

namespace stdfs = std::filesystem;

namespace {

constexpr const char* kCancelled = "Clone cancelled.";

bool entryPresent(const std::string& path) {
  std::error_code ec;
  const stdfs::file_status st = stdfs::symlink_status(path, ec);
  return st.type() != stdfs::file_type::not_found && st.type() != stdfs::file_type::none;
}

struct HostAndPath {
  std::string host;
  std::string path;
};

std::optional<HostAndPath> hostAndPath(std::string_view address) {
  static const TextPattern kShortSsh("(?:[^@/\\s]+@)?([^:/\\s]+):(\\S+)");
  const std::string_view text = trimWhiteSpace(address);
  HostAndPath hp;
  bool found = false;
  if (text.find("://") == std::string_view::npos) {
    if (auto m = kShortSsh.match(text)) {
      hp = {std::string(*m->group(1)), std::string(*m->group(2))};
      found = true;
    }
  }
  if (!found) {
    auto uri = parseAbsoluteUri(text);
    if (!uri) return std::nullopt;
    const std::string scheme = toLowerAscii(uri->scheme);
    if (scheme != "https" && scheme != "http" && scheme != "ssh" && scheme != "git" && scheme != "git+ssh" &&
        scheme != "ssh+git") {
      return std::nullopt;
    }
    hp = {std::string(uri->host), std::string(uri->path)};
  }
  while (hp.path.starts_with('/')) hp.path.erase(0, 1);
  while (hp.path.ends_with('/')) hp.path.pop_back();
  if (hp.path.size() >= 4 && toLowerAscii(std::string_view(hp.path).substr(hp.path.size() - 4)) == ".git") {
    hp.path.resize(hp.path.size() - 4);
  }
  if (hp.host.empty() || hp.path.empty()) return std::nullopt;
  return hp;
}

std::string hexId(std::size_t bytes) { return toLowerHex(secureRandomString(bytes)); }

// The error output's first `limit` UTF-16 units.
Future<std::string> firstErrorOutput(std::shared_ptr<ChildProcess> child, std::size_t limit) {
  std::string text;
  while (auto line = co_await child->stderrLines().next()) {
    if (utf16Length(text) >= limit) continue;
    text += replaceInvalidUtf8(*line);
    text += '\n';
    text = std::string(cutUtf16(text, limit));
  }
  co_return text;
}

}  // namespace

// ---- addresses and identities ---------------------------------------------------

std::vector<std::string> cloneAttempts(const GitHubRepository& repository, const std::vector<std::string>& aliases) {
  const std::string web(kGitHubWebHost);
  const std::string tail = repository.owner + "/" + repository.name + ".git";
  std::vector<std::string> list;
  auto add = [&list](std::string address) {
    if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(std::move(address));
  };
  add(repository.url);
  add("https://" + web + "/" + tail);
  add("git@" + web + ":" + tail);
  std::size_t taken = 0;
  for (const std::string& alias : aliases) {
    if (taken == 3) break;
    if (!isSafeSshAlias(alias) || alias == web) continue;
    ++taken;
    add("git@" + alias + ":" + tail);
  }
  return list;
}

std::optional<std::string> repositoryIdentity(std::string_view address) {
  auto hp = hostAndPath(address);
  if (!hp) return std::nullopt;
  return toLowerAscii(hp->host + "/" + hp->path);
}

Future<std::optional<std::string>> resolvedRepositoryIdentity(
    std::string address, std::function<Future<std::optional<std::string>>(std::string alias)> resolve) {
  static const TextPattern kScheme("([A-Za-z][A-Za-z0-9+.-]*)://.*");
  auto hp = hostAndPath(address);
  if (!hp) co_return std::nullopt;
  std::string host = toLowerAscii(hp->host);
  std::optional<std::string> scheme;
  if (auto m = kScheme.match(trimWhiteSpace(address))) scheme = toLowerAscii(*m->group(1));
  const bool sshForm = !scheme || *scheme == "ssh" || *scheme == "git+ssh" || *scheme == "ssh+git";
  if (host != kGitHubWebHost && sshForm && isSafeSshAlias(host)) {
    auto resolving = resolve(host);
    std::optional<std::string> real = co_await resolving;
    if (real) host = toLowerAscii(*real);
  }
  if (isGitHubHost(host)) host = std::string(kGitHubWebHost);
  co_return toLowerAscii(host + "/" + hp->path);
}

Future<std::optional<std::string>> readCheckoutOrigin(std::string folder, ProcessLauncher& launcher) {
  if (!entryPresent(joinPath(folder, ".git"))) co_return std::nullopt;
  ProcessCommand command;
  command.executable = "git";
  command.arguments = {"-c", "core.fsmonitor=false", "-C", folder, "remote", "get-url", "origin"};
  command.environment = {{"GIT_TERMINAL_PROMPT", "0"},
                         {"GCM_INTERACTIVE", "Never"},
                         {"GIT_OPTIONAL_LOCKS", "0"},
                         {"GIT_CEILING_DIRECTORIES", parentPath(folder)}};
  auto reading = shortToolOutput(launcher, std::move(command), std::chrono::seconds(4), kGitOutputLimit);
  std::optional<std::string> output = co_await reading;
  if (!output) co_return std::nullopt;
  const std::string_view trimmed = trimWhiteSpace(*output);
  if (trimmed.empty()) co_return std::nullopt;
  co_return std::string(trimmed);
}

// ---- the job ------------------------------------------------------------------

RepositoryClone::RepositoryClone() : RepositoryClone(Setup{}) {}

RepositoryClone::RepositoryClone(Setup setup) : setup_(std::move(setup)) {
  if (!setup_.hosts) {
    setup_.hosts =
        std::make_shared<SshHosts>(maybeHomeDir(*setup_.environment), SshHosts::processRunner(*setup_.launcher));
  }
  if (!setup_.originOf) {
    setup_.originOf = [launcher = setup_.launcher](std::string folder) {
      return readCheckoutOrigin(std::move(folder), *launcher);
    };
  }
}

void RepositoryClone::cancel() {
  cancelled_ = true;
  if (running_) running_->kill();
}

void RepositoryClone::removeStaging() {
  for (const std::string& folder : std::exchange(staging_, {})) {
    std::error_code ec;
    stdfs::remove_all(folder, ec);
  }
}

Future<std::string> RepositoryClone::run(GitHubRepository repository, std::string destination) {
  if (started_) throw StateError("A clone can only be started once.");
  started_ = true;
  const std::shared_ptr<RepositoryClone> self = weak_from_this().lock();
  std::exception_ptr failure;
  std::string folder;
  try {
    auto steps = runSteps(std::move(repository), std::move(destination));
    folder = co_await steps;
  } catch (const ProcessFailure&) {
    failure = std::make_exception_ptr(
        RepositoryCloneException("Git could not start. Install Git on this computer, then retry."));
  } catch (const FileSystemError&) {
    failure = std::make_exception_ptr(
        RepositoryCloneException("Could not write to this destination. Choose a folder you can edit."));
  } catch (const stdfs::filesystem_error&) {
    failure = std::make_exception_ptr(
        RepositoryCloneException("Could not write to this destination. Choose a folder you can edit."));
  } catch (...) {
    failure = std::current_exception();
  }
  running_.reset();
  removeStaging();
  if (failure) std::rethrow_exception(failure);
  co_return folder;
}

Future<std::string> RepositoryClone::runSteps(GitHubRepository repository, std::string destination) {
  std::error_code ec;
  if (!validGitPath(destination) || !stdfs::is_directory(destination, ec)) {
    throw RepositoryCloneException("Choose an existing destination folder.");
  }
  const std::string target = joinPath(destination, repository.name);
  const std::string quoted = "“" + repository.name + "”";
  if (entryPresent(target)) {
    auto checking = holdsRepository(target, repository.url);
    const bool holds = co_await checking;
    if (holds) co_return target;
    throw RepositoryCloneException(quoted + " already exists here. Choose another destination, or open that folder.");
  }
  if (repository.sshAlias) {
    const std::string alias = *repository.sshAlias;
    auto resolving = setup_.hosts->resolveHost(alias);
    std::optional<std::string> real = co_await resolving;
    if (!real) {
      throw RepositoryCloneException("Could not read " + alias +
                                     " from ssh on this computer. Check that ssh works, then retry.");
    }
    if (!isGitHubHost(*real)) throw RepositoryCloneException(alias + " isn't a GitHub host on this computer.");
  }
  auto cloning = cloneWithAccessRules(repository, destination);
  const std::string checkout = co_await cloning;
  if (!entryPresent(target)) {
    stdfs::rename(checkout, target);
    co_return target;
  }
  auto checking = holdsRepository(target, repository.url);
  const bool holds = co_await checking;
  if (holds) co_return target;
  throw RepositoryCloneException(quoted + " was created while cloning. Choose another destination.");
}

Future<std::string> RepositoryClone::cloneWithAccessRules(const GitHubRepository& repository,
                                                          const std::string& destination) {
  std::vector<std::string> list = cloneAttempts(repository, {});
  std::set<std::string> tried;
  bool aliasesRead = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string address = list[i];
    if (!tried.insert(address).second) continue;
    auto trying = attempt(address, destination);
    std::optional<std::string> checkout = co_await trying;
    if (checkout) {
      auto parsed = GitHubRepository::parse(address);
      clonedVia_ = parsed ? parsed->sshAlias : std::nullopt;
      co_return *checkout;
    }
    removeStaging();
    if (!aliasesRead) {
      aliasesRead = true;
      auto reading = setup_.hosts->githubAliases();
      std::vector<std::string> aliases = co_await reading;
      list = cloneAttempts(repository, aliases);
      i = static_cast<std::size_t>(-1);  // walk the new list from its start
    }
  }
  // A user who cancelled is not told that access failed.
  if (cancelled_) throw RepositoryCloneException(kCancelled);
  if (hostKeyFailure_) {
    throw RepositoryCloneException(
        "This computer doesn't trust GitHub's SSH host key. Check it by connecting once with ssh -T git@" +
        std::string(kGitHubWebHost) + ", then retry.");
  }
  throw RepositoryAccessDenied(repository);
}

Future<std::optional<std::string>> RepositoryClone::attempt(std::string address, std::string destination) {
  if (cancelled_) throw RepositoryCloneException(kCancelled);
  std::string staging;
  do {
    staging = joinPath(destination, std::string(kCloneStagingPrefix) + hexId(8));
  } while (!stdfs::create_directory(staging));
  staging_.push_back(staging);
  const std::string checkout = joinPath(staging, "checkout");

  ProcessCommand command;
  command.executable = "git";
  command.arguments = {"clone", "--", address, checkout};
  command.environment = gitEnvironment(*setup_.environment);
  if (!setup_.environment->get("GIT_SSH_COMMAND")) {
    command.environment["GIT_SSH_COMMAND"] = "ssh -oBatchMode=yes -oConnectTimeout=20";
  }
  command.inheritEnvironment = false;
  std::shared_ptr<ChildProcess> child = setup_.launcher->start(command);
  running_ = child;
  child->closeInput().ignore();
  if (cancelled_) child->kill();
  child->stdoutLines().discard();
  Future<std::string> errors = firstErrorOutput(child, kErrorKept);
  auto late = std::make_shared<bool>(false);
  Timer limit = Loop::current().startTimer(kAttemptLimit, [late, child] {
    *late = true;
    child->kill();
  });
  Future<int> exited = child->exitCode();
  const int code = co_await exited;
  const std::string errorText = co_await errors;
  limit.cancel();
  running_.reset();
  if (cancelled_) throw RepositoryCloneException(kCancelled);
  if (*late) throw RepositoryCloneException("Cloning took too long. Check the connection and retry.");
  if (code == 0) co_return checkout;
  const std::string lower = toLowerAscii(errorText);
  if (lower.find("host key verification failed") != std::string::npos) {
    hostKeyFailure_ = true;
    co_return std::nullopt;
  }
  for (const char* accessWord : {"authentication", "permission denied", "could not read username", "repository not found"}) {
    if (lower.find(accessWord) != std::string::npos) co_return std::nullopt;
  }
  throw RepositoryCloneException("Could not clone the repository. Check the URL and connection, then retry.");
}

Future<bool> RepositoryClone::holdsRepository(std::string folder, std::string address) {
  try {
    auto reading = setup_.originOf(folder);
    std::optional<std::string> origin = co_await reading;
    if (!origin) co_return false;
    std::shared_ptr<SshHosts> hosts = setup_.hosts;
    auto resolve = [hosts](std::string alias) { return hosts->resolveHost(std::move(alias)); };
    auto theirs = resolvedRepositoryIdentity(*origin, resolve);
    std::optional<std::string> a = co_await theirs;
    auto ours = resolvedRepositoryIdentity(address, resolve);
    std::optional<std::string> b = co_await ours;
    co_return a && b && *a == *b;
  } catch (...) {
  }
  co_return false;
}

}  // namespace corvane
