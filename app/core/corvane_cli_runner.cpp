#include "app/core/corvane_cli_runner.h"
#include "app/core/process_facts.h"

#include <algorithm>

#include "app/core/home_dir.h"
#include "app/core/text_units.h"
#include "app/core/windows_layout.h"
#include "app/platform/ascii_text.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

bool isAbsolute(const std::string& p, const CliPathRules& rules) {
  if (!rules.windowsPaths) return !p.empty() && p[0] == '/';
  if (p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && (p[2] == '\\' || p[2] == '/')) {
    return true;
  }
  return p.rfind("\\\\", 0) == 0 || p.rfind("//", 0) == 0;
}

std::string joinFor(const std::string& dir, const std::string& name, const CliPathRules& rules) {
  char sep = rules.windowsPaths ? '\\' : '/';
  if (!dir.empty() && (dir.back() == sep || dir.back() == '/')) return dir + name;
  return dir + sep + name;
}

std::exception_ptr timeoutFailure(const std::vector<std::string>& args, Duration timeout) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
  return std::make_exception_ptr(
      ProcessFailure("corvane", args, "did not finish within " + std::to_string(secs) + "s"));
}

Future<ProcessResult> runInvocation(ProcessLauncher& launcher, ProcessCommand command, Duration timeout,
                                    std::vector<std::string> args) {
  std::exception_ptr failure;
  try {
    co_return co_await launcher.run(std::move(command), timeout);
  } catch (const TimeoutError&) {
    failure = timeoutFailure(args, timeout);
  }
  std::rethrow_exception(failure);
}

ProcessCommand commandOf(const CorvaneCliInvocation& inv) {
  return ProcessCommand{inv.executable, inv.arguments, inv.environment, std::nullopt};
}

}  // namespace

std::optional<std::string> cliPathKey(const std::map<std::string, std::string>& env, const CliPathRules& rules) {
  for (const auto& [k, v] : env) {
    if (rules.caseInsensitiveKey ? toLowerAscii(k) == "path" : k == "PATH") return k;
  }
  return std::nullopt;
}

std::optional<std::string> findCliOnPath(const std::map<std::string, std::string>& env, const CliPathRules& rules,
                                         const std::function<bool(const std::string&)>& fileExists) {
  auto key = cliPathKey(env, rules);
  std::string value = key ? env.at(*key) : "";
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(rules.listSeparator, start);
    if (end == std::string::npos) end = value.size();
    std::string entry = value.substr(start, end - start);
    start = end + 1;
    entry.erase(std::remove(entry.begin(), entry.end(), '"'), entry.end());
    entry = std::string(trimAscii(entry));
    if (entry.empty() || !isAbsolute(entry, rules)) continue;
    std::string candidate = joinFor(entry, rules.toolFileName, rules);
    if (fileExists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::map<std::string, std::string> cliCommandEnvironment(std::map<std::string, std::string> env,
                                                         const std::string& launcherDir, const CliPathRules& rules) {
  std::string key = cliPathKey(env, rules).value_or("PATH");
  std::string old = env.count(key) ? env[key] : "";
  env[key] = old.empty() ? launcherDir : launcherDir + rules.listSeparator + old;
  return env;
}

std::string cliDisplayLine(const std::vector<std::string>& args) {
  std::string line = "corvane";
  for (const auto& a : args) line += " " + a;
  return line;
}

CorvaneCliRunner::CorvaneCliRunner(CorvaneCliRunnerOptions options)
    : runTimeout_(options.runTimeout),
      launcher_(options.launcher ? options.launcher : &ProcessLauncher::system()),
      runLogger_(options.runLogger),
      fs_(options.fileSystem ? options.fileSystem : &LocalFileSystem::instance()),
      refuseRealProcesses_(options.launcher == nullptr && kUnderTest()) {
  const Environment& env = options.environment ? *options.environment : Environment::process();
  root_ = joinPath(homeDir(env), ".corvane");
  environment_ = env.all();
}

CorvaneCliInvocation CorvaneCliRunner::resolve(const std::vector<std::string>& args) const {
  const CliPathRules rules = CliPathRules::posix();
  CorvaneCliInvocation inv;
  inv.environment = cliCommandEnvironment(environment_, launcherDirectory(), rules);
  if (auto managed = windows_layout::managedWindowsCli(root_, *fs_)) {
    inv.executable = managed->node;
    inv.arguments.push_back(managed->script);
    inv.arguments.insert(inv.arguments.end(), args.begin(), args.end());
    inv.source = CorvaneCliSource::managed;
    return inv;
  }
  inv.arguments = args;
  std::string launcher = joinPath(launcherDirectory(), rules.toolFileName);
  auto exists = [this](const std::string& p) { return fs_->exists(p) && !fs_->isDirectory(p); };
  if (exists(launcher)) {
    inv.executable = launcher;
    inv.source = CorvaneCliSource::launcher;
    return inv;
  }
  // The bare name is looked up along PATH's absolute entries when it starts.
  inv.executable = findCliOnPath(environment_, rules, exists).value_or(rules.toolFileName);
  inv.source = CorvaneCliSource::path;
  return inv;
}

std::optional<std::exception_ptr> CorvaneCliRunner::refusal(const std::vector<std::string>& args) const {
  if (!refuseRealProcesses_) return std::nullopt;
  return std::make_exception_ptr(ProcessFailure(
      "corvane", args,
      "The real corvane tool is never run under the test runner; give the runner its own process launcher"));
}

Future<ProcessResult> CorvaneCliRunner::run(std::vector<std::string> args) const {
  if (auto refused = refusal(args)) return Future<ProcessResult>::failedWith(*refused);
  ProcessCommand command = commandOf(resolve(args));
  ProcessLauncher* launcher = launcher_;
  Duration timeout = runTimeout_;
  CliRunLogger& logger = runLogger_ ? *runLogger_ : cliRunLogger();
  return logger.logProcessRun(cliDisplayLine(args), [launcher, command, timeout, args]() {
    return runInvocation(*launcher, command, timeout, args);
  });
}

Future<std::shared_ptr<ChildProcess>> CorvaneCliRunner::start(std::vector<std::string> args) const {
  if (auto refused = refusal(args)) return Future<std::shared_ptr<ChildProcess>>::failedWith(*refused);
  ProcessCommand command = commandOf(resolve(args));
  ProcessLauncher* launcher = launcher_;
  CliRunLogger& logger = runLogger_ ? *runLogger_ : cliRunLogger();
  return logger.logProcessStart(cliDisplayLine(args), [launcher, command]() { return launcher->start(command); });
}

Future<ProcessResult> runHidden(std::string executable, std::vector<std::string> args, HiddenProcessOptions options) {
  ProcessLauncher& launcher = options.launcher ? *options.launcher : ProcessLauncher::system();
  return launcher.run(ProcessCommand{std::move(executable), std::move(args), std::move(options.environment),
                                  std::move(options.workingDirectory)});
}

Future<std::shared_ptr<ChildProcess>> startHidden(std::string executable, std::vector<std::string> args,
                                                  HiddenProcessOptions options) {
  ProcessLauncher& launcher = options.launcher ? *options.launcher : ProcessLauncher::system();
  try {
    return Future<std::shared_ptr<ChildProcess>>::ready(
        launcher.start(ProcessCommand{std::move(executable), std::move(args), std::move(options.environment),
                                   std::move(options.workingDirectory)}));
  } catch (...) {
    return Future<std::shared_ptr<ChildProcess>>::failedWith(std::current_exception());
  }
}

}  // namespace corvane
