// The local project snapshot: every report of this computer's daemon names
// the project folder of each of its agents; machines served by that daemon
// keep the report, and the folders' git facts are read here, so each such
// machine knows its agents' projects.
#include "app/state/machines_state.h"

namespace corvane {

LocalGitProjects& MachinesState::localGitProjects() {
  if (!localGitProjects_) {
    gitWatcher_ = std::make_unique<InotifyFolderWatcher>();
    localGitProjects_ = std::make_unique<LocalGitProjects>([this] { applyLocalGitProjects(); },
                                                           LocalFileSystem::instance(), gitWatcher_.get());
  }
  return *localGitProjects_;
}

void MachinesState::updateLocalProjectSnapshot(const LocalCliEndpoint& endpoint) {
  followDaemonAccount(endpoint);
  const std::optional<std::string> reported = normalizeComputerId(endpoint.computerId);
  for (const MachineStateRef& s : table()) {
    if (s->isThisComputer && reported && normalizeComputerId(s->machine.computerId) == reported) {
      healLocalMachine(s, "daemon ready", endpoint);
    }
  }
  bool changed = false;
  for (const MachineStateRef& s : table()) {
    if (!s->localEndpoint || s->localEndpoint->computerId != endpoint.computerId) continue;
    const bool wasDiscovering = s->localEndpoint->discovering;
    if (s->localEndpoint->projects != endpoint.projects || wasDiscovering != endpoint.discovering) {
      s->localEndpoint = endpoint;
      changed = true;
    }
    if (wasDiscovering && !endpoint.discovering) forceMachineReload(s->machine.machineId).ignore();
    for (const auto& [agentId, project] : endpoint.projects) localGitProjects().read(project.cwd).ignore();
  }
  applyLocalGitProjects();
  if (changed) notify();
}

void MachinesState::applyLocalGitProjects() {
  bool changed = false;
  for (const MachineStateRef& s : table()) {
    std::map<std::string, AgentProject> projects;
    if (s->localEndpoint && localGitProjects_) {
      for (const auto& [agentId, project] : s->localEndpoint->projects) {
        if (auto read = localGitProjects_->projectOf(project.cwd)) projects.emplace(agentId, std::move(*read));
      }
    }
    if (projects != s->localProjects) {
      s->localProjects = std::move(projects);
      changed = true;
    }
  }
  if (changed) notify();
}

}  // namespace corvane
