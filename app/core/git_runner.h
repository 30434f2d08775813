// Every git command runs through `runGit`: git started directly (no shell),
// never prompting, taking no optional locks, with a time limit and capped
// output. Beside it, the folder reservation new project folders use.
//
//   GitResult r = co_await runGit({}, folder, {"rev-parse", "--show-toplevel"});
//   if (r.code == 0) top = r.output;
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/environment.h"
#include "app/platform/failure.h"
#include "app/platform/file_system.h"
#include "app/platform/process_launcher.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

// A git or folder failure with one sentence to show.
class RepositoryCloneException : public Failure {
 public:
  using Failure::Failure;
};

struct GitResult {
  int code = 0;
  std::string errorOutput;  // the last 8192 characters of standard error
  std::string output;       // standard output less one trailing line end
};

// Where git runs from; tests give their own launcher and environment.
struct GitSetup {
  ProcessLauncher* launcher = &ProcessLauncher::system();
  const Environment* environment = &Environment::process();
};

inline constexpr std::size_t kGitOutputLimit = 1'048'576;
inline constexpr std::size_t kGitErrorTail = 8192;

// `environment` without the variables that point git at another repository,
// and with git's prompts turned off.
std::map<std::string, std::string> gitEnvironment(const Environment& environment);

// `git --no-optional-locks -C <folder> <arguments>`. A non-zero exit is a
// result; a git that cannot start, takes longer than `timeout` or prints
// more than the output limit fails with RepositoryCloneException.
Future<GitResult> runGit(GitSetup setup, std::string folder, std::vector<std::string> arguments,
                         Duration timeout = std::chrono::seconds(4));

// The exit code `ended` gives within `timeout`; none when it ran late,
// after the child was killed and its output dropped.
Future<std::optional<int>> endedWithin(std::shared_ptr<ChildProcess> child, Future<int> ended, Duration timeout);

// An absolute path of at most 4096 characters without control characters.
bool validGitPath(std::string_view path);
// "refs/heads/…" or "refs/remotes/…" without white space or controls, at
// most 1024 characters.
bool validGitRef(std::string_view ref);
// 1 to 255 characters, no leading "-", no space, control or ~^:?*[\.
bool plausibleBranchName(std::string_view name);

// The outcome of a folder command: exit code 0 or 1, the failure in
// `stderrText`.
using FolderCommandResult = ProcessResult;

// Creates a new, empty folder at `path` through a hidden temporary folder
// and one rename; never reuses an entry that exists ("File exists: <path>").
FolderCommandResult reserveDirectory(FileSystem& fs, const std::string& path);

// Copies a file or a folder tree to `destination` without overwriting:
// files only where nothing is, folders merged into; links and other
// entries skipped, never followed. Fails with FileSystemError.
void copyTree(const std::string& source, const std::string& destination);

}  // namespace corvane
