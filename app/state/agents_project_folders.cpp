// Project folders of new agents: preparing one on this computer before the
// creation, a retry under the next generated name when a remote machine
// already has the folder, and discarding a worktree made for a creation
// that was cancelled.
#include "app/core/engine_identity.h"
#include "app/core/git_worktree.h"
#include "app/logging/app_log.h"
#include "app/platform/failure.h"
#include "app/state/agent_json_fields.h"
#include "app/state/agents_state.h"

namespace corvane {

namespace {

constexpr int64_t kGeneratedRetries = 64;

}  // namespace

Future<std::string> AgentsState::prepareLocalProjectFolder(const ProjectFolderRequest& request, std::string label) {
  auto alias = std::make_shared<std::optional<std::string>>();
  auto preparing = request.prepareLocal(localPreparation, std::move(label),
                                        [alias](const std::string& via) { *alias = via; });
  std::string folder = co_await preparing;
  if (*alias) rememberClonedVia(folder, **alias);
  co_return folder;
}

std::string AgentsState::rememberClonedVia(const std::string& folder, const std::string& alias) {
  clonedViaByFolder_[folder] = alias;
  return alias;
}

Future<std::optional<std::string>> AgentsState::prepareCreationFolder(std::shared_ptr<AgentCreationAttempt> attempt,
                                                                      std::shared_ptr<AgentMachineState> state,
                                                                      json::object& payload,
                                                                      const std::string& machine) {
  const std::string machineId = *attempt->machineId;
  ProjectFolderRequest request;
  if (attempt->projectFolder) {
    request = *attempt->projectFolder;
  } else if (auto url = jsonText(payload, "repositoryUrl")) {
    request.repositoryUrl = GitHubRepository::parse(*url);
  } else {
    request.projectName = jsonText(payload, "projectName");
  }
  const std::optional<std::string> wyl = jsonText(payload, "wyl");
  const std::string label = engineIdentity(wyl && !wyl->empty() ? *wyl : jsonText(payload, "engine").value_or("")).name;
  if (!attempt->preparedFolder) {
    std::string folder;
    try {
      auto preparing = guard(prepareLocalProjectFolder(request, label));
      folder = co_await preparing;
    } catch (const ProjectExistsException& exists) {
      attempt->errorCode = "PROJECT_EXISTS";
      if (exists.path()) {
        attempt->existingFolder = *exists.path();
        co_return projectExistsMessage(*exists.path(), machine);
      }
      co_return std::string(exists.what());
    } catch (const RepositoryCloneException& refused) {
      co_return std::string(refused.what());
    } catch (...) {
      co_return std::string("Could not prepare the project folder. Browse for an existing folder.");
    }
    attempt->preparedFolder = folder;
    if (auto via = clonedViaByFolder_.find(folder); via != clonedViaByFolder_.end()) {
      attempt->clonedVia = via->second;
      clonedViaByFolder_.erase(via);
    }
    if (request.worktree) attempt->preparedWorktree = AgentCreationAttempt::PreparedWorktree{folder, request.existingBranch};
  }
  auto now = facts(machineId);
  if (machines_.agentState(machineId) != state || !now || !now->local()) {
    co_return std::string("The selected machine changed. Choose the machine again.");
  }
  for (const char* field : {"projectSource", "repositoryUrl", "projectName", "gitSource", "branchRef"}) {
    payload.erase(field);
  }
  payload["cwd"] = *attempt->preparedFolder;
  co_return std::nullopt;
}

bool AgentsState::generatedRetryAllowed(const AgentCreationAttempt& attempt) const {
  if (!attempt.machineId) return false;
  auto f = facts(*attempt.machineId);
  if (!f || f->local()) return false;
  const auto& request = attempt.projectFolder;
  return request && request->isGenerated() && request->folderName() && attempt.generatedRetries < kGeneratedRetries;
}

Future<std::optional<std::string>> AgentsState::retryGeneratedProject(std::shared_ptr<AgentCreationAttempt> attempt) {
  const ProjectFolderRequest& request = *attempt->projectFolder;
  const std::string base = attempt->generatedName ? *attempt->generatedName : request.folderName().value_or("");
  attempt->generatedName = request.nextGeneratedName(base);
  attempt->generatedRetries += 1;
  attempt->creationId = newCreationId();
  attempt->submitted = false;
  auto again = createAgentWithReceipt(attempt);
  co_return co_await again;
}

Future<void> AgentsState::discardCancelledWorktree(std::shared_ptr<AgentCreationAttempt> attempt) {
  if (!attempt->preparedWorktree) co_return;
  const AgentCreationAttempt::PreparedWorktree worktree = *attempt->preparedWorktree;
  attempt->preparedWorktree.reset();
  if (attempt->preparedFolder == worktree.folder) attempt->preparedFolder.reset();
  try {
    auto discarding = guard(discardWorktree ? discardWorktree(worktree.folder, worktree.existingBranch)
                                            : discardPreparedWorktree({}, worktree.folder, worktree.existingBranch));
    if (!co_await discarding) appLog().info("worktree", "kept after cancel: " + worktree.folder);
  } catch (...) {
    appLog().warn("worktree", "not removed after cancel: " + worktree.folder,
                  describeException(std::current_exception()));
  }
}

}  // namespace corvane
