// Opens a built-in entry ("Memories", "Corvane Monitor") with one action on
// the user's own machine: installs its environment when needed, creates or
// resumes its agent and shows it in a workspace tab. One open at a time:
// further calls share it. The creation attempt and the generated project
// folder are kept across opens on the same machine, so a retry asks about
// the same creation instead of starting a second agent.
//
//   EssentialCorvaneController* monitor = services->essential(kCorvaneMonitorId);
//   if (auto text = co_await monitor->open()) showHint(*text);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/state/agent_creation_attempt.h"
#include "app/state/corvane_monitor.h"
#include "app/state/machine_state.h"
#include "app/state/project_folder_request.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

class AgentsState;
class AppNotifier;

class EssentialCorvaneController final : public Controller {
 public:
  EssentialCorvaneController(AppNotifier& app, AgentsState& agents, EssentialCorvane essential)
      : app_(app), agents_(agents), essential_(std::move(essential)) {}

  const EssentialCorvane& essential() const { return essential_; }
  // None when it opened, else the text to show.
  Future<std::optional<std::string>> open();
  // The engine the user prefers for an entry; none gives the entry's own.
  std::function<Future<std::optional<std::string>>(const std::string& entryId)> preferredEngine = nullptr;

 private:
  struct InTab {
    Agent agent;
    MachineStateRef machine;
    std::string tabId;
  };
  std::optional<InTab> inTab() const;
  bool current(const MachineStateRef& state) const;
  const Agent* entryAgent(const MachineState& state) const;
  Future<std::optional<std::string>> run();
  Future<std::optional<std::string>> openShown(InTab shown);
  Future<std::optional<std::string>> openOn(MachineStateRef machine);

  AppNotifier& app_;
  AgentsState& agents_;
  EssentialCorvane essential_;
  std::optional<Future<std::optional<std::string>>> opening_;
  MachineStateRef machine_;
  std::shared_ptr<AgentCreationAttempt> attempt_;
  std::optional<ProjectFolderRequest> folder_;
};

}  // namespace corvane
