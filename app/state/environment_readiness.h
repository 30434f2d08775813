// Whether this computer has the tools the workspace needs (the clipboard
// helper, the corvane tool, the terminal host), as the preflight and set-up
// screens show it, and the provisioner seam that checks and installs them.
//
//   EnvironmentReadiness r = co_await provisioner.ensureReady({.install = false});
//   if (r.isReady()) openWorkspace();
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundation/future.h"

namespace corvane {

enum class EnvironmentStep { clipboard, corvane, tmux };
enum class EnvironmentStepStatus { pending, running, ready, failed, needsTerminal, unavailable, notApplicable };
enum class EnvironmentSetupPhase { preflight, review, chooseMethod, installing, verifying, waitingForTerminal, ready, failed };
enum class EnvironmentSetupMode { automatic, manual };

std::string toString(EnvironmentStep s);
std::string toString(EnvironmentStepStatus s);
std::string toString(EnvironmentSetupPhase p);

struct EnvironmentReadiness {
  std::map<EnvironmentStep, EnvironmentStepStatus> steps{{EnvironmentStep::clipboard, EnvironmentStepStatus::pending},
                                                         {EnvironmentStep::corvane, EnvironmentStepStatus::pending},
                                                         {EnvironmentStep::tmux, EnvironmentStepStatus::pending}};
  std::string message;
  std::vector<std::string> output;
  EnvironmentSetupPhase phase = EnvironmentSetupPhase::preflight;
  std::optional<EnvironmentSetupMode> mode;
  std::optional<std::string> failure;
  std::optional<std::string> terminalLogPath;
  std::optional<std::string> terminalResultPath;
  // The hand-off to a terminal window, when one is waiting.
  std::optional<std::string> terminalSetup;
  // The planned actions, each naming its step.
  std::vector<EnvironmentStep> plan;

  static EnvironmentReadiness initial() { return {}; }
  bool isReady() const;
  // Every step but `corvane` is ready or not applicable.
  bool hostReady() const;
  bool needsTerminal() const;
  bool operator==(const EnvironmentReadiness&) const = default;
};

struct ProvisionRequest {
  bool install = false;
  std::optional<EnvironmentSetupMode> mode;
  std::optional<EnvironmentReadiness> resumeFrom;
  std::function<void(const EnvironmentReadiness&)> onProgress;
};

// Checks the tools and, when asked, installs the missing ones.
class EnvironmentProvisioner {
 public:
  virtual ~EnvironmentProvisioner() = default;
  virtual Future<EnvironmentReadiness> ensureReady(ProvisionRequest request) = 0;
};

// Until the tool installer of this platform exists: every tool is taken as
// present (the daemon and the tool are found at run time instead).
class PresentToolsProvisioner final : public EnvironmentProvisioner {
 public:
  Future<EnvironmentReadiness> ensureReady(ProvisionRequest request) override;
};

}  // namespace corvane
