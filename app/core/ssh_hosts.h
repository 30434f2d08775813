// The SSH host aliases of the user's configuration: the real host an alias
// stands for (`ssh -G`), and the aliases that lead to GitHub.
//
//   SshHosts hosts(maybeHomeDir());
//   std::optional<std::string> real = co_await hosts.resolveHost("work-gh");  // "github.com"
//   std::vector<std::string> aliases = co_await hosts.githubAliases();
//
// Nothing is cached and nothing fails: a missing configuration or ssh
// gives none or an empty list.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/file_system.h"
#include "app/platform/process_launcher.h"
#include "ui/foundation/future.h"

namespace corvane {

// GitHub's SSH host on the HTTPS port, beside the web host.
inline constexpr std::string_view kGitHubSshHost = "ssh.github.com";

// The output of a short tool run (input closed, error output dropped):
// none when it cannot start, exits non-zero, runs past `timeout` (then it
// is killed) or prints more than `outputLimit` characters.
Future<std::optional<std::string>> shortToolOutput(ProcessLauncher& launcher, ProcessCommand command, Duration timeout,
                                                   std::size_t outputLimit);

// One of the two GitHub hosts (compared exactly).
bool isGitHubHost(std::string_view host);

class SshHosts {
 public:
  // One ssh run: its output, or none when it could not start, failed, ran
  // past 4 s or printed more than 65,536 characters.
  using Runner = std::function<Future<std::optional<std::string>>(std::vector<std::string> arguments)>;
  static constexpr uint64_t kLargestConfig = 262'144;
  static constexpr std::size_t kLargestOutput = 65'536;
  static constexpr std::size_t kCandidates = 20;
  static constexpr std::size_t kGitHubAliases = 3;

  explicit SshHosts(std::optional<std::string> home, Runner runner = nullptr,
                    FileSystem& fs = LocalFileSystem::instance());

  // The alias's real host, lower-cased; none for an unsafe alias.
  Future<std::optional<std::string>> resolveHost(std::string alias) const;
  // Up to 3 aliases whose real host is GitHub's, in the configuration's order.
  Future<std::vector<std::string>> githubAliases() const;
  // The Host names of one configuration file; includes followed one level.
  std::vector<std::string> hostNames(const std::string& file, int depth = 0) const;

  // The runner over `launcher`.
  static Runner processRunner(ProcessLauncher& launcher = ProcessLauncher::system());

 private:
  std::vector<std::string> expandInclude(const std::string& token) const;

  std::optional<std::string> home_;
  Runner runner_;
  FileSystem& fs_;
};

}  // namespace corvane
