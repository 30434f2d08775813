// Finding and running the `corvane` command-line tool, and the two process
// functions every feature uses for child programs.
//
//   CorvaneCliRunner cli;                                  // 30 s run time-out
//   ProcessResult r = co_await cli.run({"auth", "status", "--json"});
//   auto login = co_await cli.start({"login", "--json"});   // no time-out
//
// The tool is looked for as the managed copy, then the launcher in
// ~/.corvane/bin, then along PATH; the child's PATH starts with that launcher
// folder. Each run is written to the tool log as "corvane " + args.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/cli_run_logger.h"
#include "app/platform/environment.h"
#include "app/platform/file_system.h"
#include "app/platform/process_launcher.h"

namespace corvane {

enum class CorvaneCliSource { managed, launcher, path };

struct CorvaneCliInvocation {
  std::string executable;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  CorvaneCliSource source = CorvaneCliSource::path;
};

// How the tool's file name and PATH are spelled on a platform.
struct CliPathRules {
  std::string toolFileName;
  char listSeparator;
  bool caseInsensitiveKey;
  bool windowsPaths;

  static CliPathRules windows() { return {"corvane.exe", ';', true, true}; }
  static CliPathRules posix() { return {"corvane", ':', false, false}; }
};

// The key under which `env` holds PATH under `rules` (first match), if any.
std::optional<std::string> cliPathKey(const std::map<std::string, std::string>& env, const CliPathRules& rules);
// The first `rules.toolFileName` along PATH whose entry is absolute and for
// which `fileExists` holds; entries are trimmed and stripped of double quotes.
std::optional<std::string> findCliOnPath(const std::map<std::string, std::string>& env, const CliPathRules& rules,
                                         const std::function<bool(const std::string&)>& fileExists);
// `env` with PATH (under its own key, else "PATH") prefixed by `launcherDir`.
std::map<std::string, std::string> cliCommandEnvironment(std::map<std::string, std::string> env,
                                                         const std::string& launcherDir, const CliPathRules& rules);

struct CorvaneCliRunnerOptions {
  Duration runTimeout = std::chrono::seconds(30);
  // Null: this process's environment, as it is when the runner is made.
  const Environment* environment = nullptr;
  // Null: this computer's processes, which are refused under the test runner.
  ProcessLauncher* launcher = nullptr;
  // Null: the global cliRunLogger().
  CliRunLogger* runLogger = nullptr;
  const FileSystem* fileSystem = nullptr;
};

class CorvaneCliRunner {
 public:
  // Throws StateError when no home folder can be found.
  explicit CorvaneCliRunner(CorvaneCliRunnerOptions options = {});

  CorvaneCliInvocation resolve(const std::vector<std::string>& args) const;
  // Runs to completion. Fails with ProcessFailure when the tool cannot be
  // started or outlives the run time-out ("did not finish within 30s"); the
  // timed-out process is stopped. A non-zero exit code is not a failure.
  Future<ProcessResult> run(std::vector<std::string> args) const;
  // Starts the tool and gives the running process; no time-out.
  Future<std::shared_ptr<ChildProcess>> start(std::vector<std::string> args) const;

  Duration runTimeout() const { return runTimeout_; }
  const std::string& rootDirectory() const { return root_; }
  std::string launcherDirectory() const { return joinPath(root_, "bin"); }

 private:
  std::optional<std::exception_ptr> refusal(const std::vector<std::string>& args) const;

  std::string root_;
  std::map<std::string, std::string> environment_;
  Duration runTimeout_;
  ProcessLauncher* launcher_;
  CliRunLogger* runLogger_;
  const FileSystem* fs_;
  bool refuseRealProcesses_;
};

// "corvane " and the arguments joined by single spaces.
std::string cliDisplayLine(const std::vector<std::string>& args);

struct HiddenProcessOptions {
  std::map<std::string, std::string> environment;
  std::optional<std::string> workingDirectory;
  ProcessLauncher* launcher = nullptr;  // null: this computer's processes
};

// Runs a program to completion (outputs decoded as UTF-8 with replacement).
Future<ProcessResult> runHidden(std::string executable, std::vector<std::string> args,
                                HiddenProcessOptions options = {});
// Starts a program; fails with ProcessFailure when it cannot be started.
Future<std::shared_ptr<ChildProcess>> startHidden(std::string executable, std::vector<std::string> args,
                                                  HiddenProcessOptions options = {});

}  // namespace corvane
