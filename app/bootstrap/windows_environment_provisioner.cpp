#include "app/bootstrap/windows_environment_provisioner.h"

#include <algorithm>
#include <regex>

#include "app/core/state_error.h"
#include "app/core/windows_layout.h"
#include "app/platform/ascii_text.h"
#include "app/update/windows_desktop_updater.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

constexpr auto kProbeTimeout = std::chrono::seconds(10);
constexpr size_t kProbeOutputCap = 65536;
constexpr size_t kOutputLines = 200;

// A probe that did not finish in time; it fails the whole run.
class ProbeTimeout : public std::runtime_error {
 public:
  explicit ProbeTimeout(const std::string& label) : std::runtime_error("The check for " + label + " did not finish.") {}
};

bool passes(EnvironmentStepStatus s) {
  return s == EnvironmentStepStatus::ready || s == EnvironmentStepStatus::notApplicable;
}

bool requiredPass(const EnvironmentReadiness& r) {
  for (EnvironmentStep s : {EnvironmentStep::clipboard, EnvironmentStep::corvane, EnvironmentStep::tmux}) {
    auto it = r.steps.find(s);
    if (it == r.steps.end() || !passes(it->second)) return false;
  }
  return true;
}

std::string stepName(EnvironmentStep s) {
  std::string full = toString(s);
  return full.substr(full.find('.') + 1);
}

// One change of the record: the fields given replace the current ones.
struct Change {
  std::optional<std::pair<EnvironmentStep, EnvironmentStepStatus>> step{};
  std::optional<std::string> message{};
  std::optional<std::string> output{};
  std::optional<EnvironmentSetupPhase> phase{};
  std::optional<std::string> failure{};
  std::optional<std::vector<EnvironmentStep>> plan{};
};

class Run {
 public:
  Run(EnvironmentReadiness start, const ProvisionRequest& request) : current_(std::move(start)), request_(request) {}
  const EnvironmentReadiness& current() const { return current_; }
  void tell() const {
    if (request_.onProgress) request_.onProgress(current_);
  }
  void emit(Change c) {
    EnvironmentReadiness next = current_;
    if (c.step) next.steps[c.step->first] = c.step->second;
    if (c.output) {
      std::string line(trimAscii(*c.output));
      if (!line.empty()) next.output.push_back(std::move(line));
      if (next.output.size() > kOutputLines) next.output.erase(next.output.begin(), next.output.end() - kOutputLines);
    }
    if (c.message) next.message = *c.message;
    if (c.phase) next.phase = *c.phase;
    if (c.failure) next.failure = *c.failure;
    if (c.plan) next.plan = *c.plan;
    if (request_.mode) next.mode = request_.mode;
    current_ = std::move(next);
    tell();
  }

 private:
  EnvironmentReadiness current_;
  const ProvisionRequest& request_;
};

void report(Run& run, bool hostPresent, const std::string& hostVersion, bool toolReady,
            const std::optional<std::string>& outdated, const std::vector<EnvironmentStep>& plan) {
  using S = EnvironmentStepStatus;
  run.emit({.step = std::pair{EnvironmentStep::tmux, hostPresent ? S::ready : S::failed},
            .message = hostPresent ? "The terminal host is ready." : "The terminal host installs with the Corvane CLI.",
            .output = hostPresent ? "\u2713 terminal host " + hostVersion
                                  : std::string("\u2717 terminal host \u00b7 runtime\\pty\\current-pty")});
  run.emit({.step = std::pair{EnvironmentStep::clipboard, S::notApplicable}});
  std::string message, line;
  if (toolReady) {
    message = "Corvane CLI and managed Node are ready.";
    line = "\u2713 managed Node >= 20 \u00b7 corvane version";
  } else if (outdated) {
    message = "Corvane CLI " + *outdated + " is out of date; this app needs " + kMinimumCorvaneVersion + " or newer.";
    line = "\u2717 corvane " + *outdated + " < " + kMinimumCorvaneVersion;
  } else {
    message = "Corvane CLI or its managed Node runtime is missing.";
    line = "\u2717 managed Node >= 20 \u00b7 corvane version";
  }
  run.emit({.step = std::pair{EnvironmentStep::corvane, toolReady ? S::ready : S::failed},
            .message = message,
            .output = line,
            .plan = plan});
}

}  // namespace

WindowsEnvironmentProvisioner::WindowsEnvironmentProvisioner(WindowsProvisionerOptions options)
    : options_(std::move(options)), fs_(options_.fs ? *options_.fs : LocalInstallFileSystem::instance()) {}

Future<ProcessResult> WindowsEnvironmentProvisioner::runProbe(std::string executable, std::vector<std::string> arguments,
                                                              std::string label) {
  ProcessCommand command;
  command.executable = std::move(executable);
  command.arguments = std::move(arguments);
  ProcessResult result;
  bool timedOut = false;
  try {
    auto running = options_.launcher->run(command, kProbeTimeout);
    result = co_await running;
  } catch (const TimeoutError&) {
    timedOut = true;
  }
  if (timedOut) throw ProbeTimeout(label);
  if (result.stdoutText.size() > kProbeOutputCap) result.stdoutText.resize(kProbeOutputCap);
  if (result.stderrText.size() > kProbeOutputCap) result.stderrText.resize(kProbeOutputCap);
  co_return result;
}

Future<bool> WindowsEnvironmentProvisioner::hasCorvane() {
  outdated_.reset();
  auto cli = windows_layout::managedWindowsCli(options_.productFolder);
  if (!cli) co_return false;
  ProcessResult node, version;
  bool started = true;
  try {
    auto probingNode = runProbe(cli->node, {"--version"}, "the managed Node runtime");
    node = co_await probingNode;
  } catch (const ProcessFailure&) {
    started = false;
  }
  if (!started) co_return false;
  static const std::regex major(R"(^v?(\d+))");
  std::smatch m;
  const std::string nodeText(trimAscii(node.stdoutText));
  if (node.exitCode != 0 || !std::regex_search(nodeText, m, major) || m[1].str().size() > 9 || std::stoi(m[1].str()) < 20) {
    co_return false;
  }
  try {
    auto probingCli = runProbe(cli->node, {cli->script, "version"}, "the Corvane CLI");
    version = co_await probingCli;
  } catch (const ProcessFailure&) {
    started = false;
  }
  if (!started || version.exitCode != 0) co_return false;
  std::string v(trimAscii(version.stdoutText));
  if (!v.empty() && v[0] == 'v') v.erase(0, 1);
  if (semverGt(kMinimumCorvaneVersion, v)) {
    outdated_ = v;
    co_return false;
  }
  co_return true;
}

Future<WindowsEnvironmentProvisioner::Probe> WindowsEnvironmentProvisioner::probe() {
  Probe p;
  auto checking = hasCorvane();
  p.toolReady = co_await checking;
  auto host = windows_layout::installedTerminalHost(options_.productFolder);
  p.hostPresent = host.has_value();
  if (host) p.hostVersion = host->version;
  if (!p.toolReady) p.plan.push_back(EnvironmentStep::corvane);
  if (!p.hostPresent) p.plan.push_back(EnvironmentStep::tmux);
  co_return p;
}

Future<EnvironmentReadiness> WindowsEnvironmentProvisioner::ensureReady(ProvisionRequest request) {
  using S = EnvironmentStepStatus;
  using P = EnvironmentSetupPhase;
  EnvironmentReadiness start = request.resumeFrom.value_or(EnvironmentReadiness::initial());
  const bool resumedFailure = start.phase == P::failed;
  start.phase = request.install ? P::installing : P::preflight;
  if (request.mode) start.mode = request.mode;
  start.failure.reset();
  if (request.install && resumedFailure) {
    start.terminalLogPath.reset();
    start.terminalResultPath.reset();
    start.terminalSetup.reset();
  }
  Run run(std::move(start), request);
  run.tell();

  std::string errorText;
  bool timeout = false;
  try {
    const std::string probeFile =
        joinPath(parentPath(options_.productFolder), ".corvane-write-check-" + std::to_string(options_.processId));
    bool writable = true;
    try {
      fs_.createExclusive(probeFile, "");
      fs_.removeFile(probeFile);
    } catch (const FileSystemError&) {
      writable = false;
    }
    if (!writable) {
      run.emit({.message = "Corvane needs to write %USERPROFILE%\\.corvane.",
                .phase = P::failed,
                .failure = "Home directory is not writable"});
      co_return run.current();
    }
    auto probing = probe();
    Probe p = co_await probing;
    report(run, p.hostPresent, p.hostVersion, p.toolReady, outdated_, p.plan);
    if (requiredPass(run.current())) {
      run.emit({.message = "All required tools passed verification.", .phase = P::ready});
      co_return run.current();
    }
    if (!request.install) {
      run.emit({.message = "Review what Corvane will install before continuing.", .phase = P::review});
      co_return run.current();
    }
    if (!p.plan.empty()) {
      for (EnvironmentStep s : p.plan) run.emit({.step = std::pair{s, S::running}});
      run.emit({.message = "Installing the Corvane CLI and terminal host\u2026"});
      auto installing = options_.install([&run](std::string line) { run.emit({.output = std::move(line)}); });
      std::optional<ToolInstallFailure> failure = co_await installing;
      if (failure) {
        const EnvironmentStep failing = failure->step == "tmux" ? EnvironmentStep::tmux : EnvironmentStep::corvane;
        for (EnvironmentStep s : p.plan) run.emit({.step = std::pair{s, s == failing ? S::failed : S::pending}});
        run.emit({.step = std::pair{failing, S::failed},
                  .message = failure->detail,
                  .phase = P::failed,
                  .failure = failure->title});
        co_return run.current();
      }
      for (EnvironmentStep s : p.plan) run.emit({.step = std::pair{s, S::ready}});
      run.emit({.output = "\u2713 Corvane CLI and terminal host installed"});
    }
    run.emit({.message = "Verifying every required command\u2026", .phase = P::verifying});
    auto verifying = probe();
    Probe again = co_await verifying;
    report(run, again.hostPresent, again.hostVersion, again.toolReady, outdated_, again.plan);
    if (requiredPass(run.current())) {
      run.emit({.message = "Environment ready.", .phase = P::ready});
      co_return run.current();
    }
    std::string failed = "environment";
    for (const auto& [step, status] : run.current().steps) {
      if (status == S::failed) {
        failed = stepName(step);
        break;
      }
    }
    throw StateError("Bad state: " + failed + " did not pass final version verification.");
  } catch (const ProbeTimeout& e) {
    timeout = true;
    errorText = e.what();
  } catch (const std::exception& e) {
    errorText = e.what();
  }
  std::optional<EnvironmentStep> failing;
  if (timeout) failing = EnvironmentStep::corvane;
  for (EnvironmentStepStatus wanted : {S::running, S::failed}) {
    for (const auto& [step, status] : run.current().steps) {
      if (!failing && status == wanted) failing = step;
    }
  }
  std::string title = timeout           ? "Checking this computer took too long"
                      : request.install ? "Setup could not finish"
                                        : "Could not check this computer";
  Change c{.message = (request.install ? "Environment setup failed: " : "Computer check failed: ") + errorText,
           .phase = P::failed,
           .failure = title};
  if (failing) c.step = std::pair{*failing, S::failed};
  run.emit(std::move(c));
  co_return run.current();
}

}  // namespace corvane
