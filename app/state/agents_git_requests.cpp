// The git and pull-request readings of an agent's machine and the gate of
// agent instructions. Every failure becomes the fixed answer of its
// reading; only a local git reading passes its own errors on.
#include <filesystem>
#include <system_error>

#include "app/state/agent_git_conversation.h"
#include "app/core/git_worktree.h"
#include "app/state/agents_state.h"
#include "app/state/git_project_info.h"
#include "app/state/task_route_path.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace {

json::object gitUnavailable() { return json::object{{"status", "unavailable"}}; }

}  // namespace

Future<json::object> AgentsState::readGitProject(std::string machineId, std::string path, bool refresh) {
  auto f = facts(machineId);
  if (f && f->local()) {
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(std::filesystem::path(path), error)) {
      co_return json::object{{"error", "PROJECT_UNAVAILABLE"}};
    }
    if (!n_.readLocalGitProject) co_return json::object{{"error", "UNAVAILABLE"}};
    auto reading = guard(n_.readLocalGitProject(path, refresh));
    co_return co_await reading;
  }
  const json::object unavailable{{"error", "UNAVAILABLE"}};
  if (!f || f->needsLink || f->nodeOnline == false || !f->connected) co_return unavailable;
  json::object payload{{"path", path}};
  if (refresh) payload["refresh"] = true;
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    auto asking = guard(conn->request("git_project_info", std::move(payload),
                                      refresh ? std::chrono::seconds(20) : std::chrono::seconds(6)));
    co_return co_await asking;
  } catch (...) {
    co_return unavailable;
  }
}

Future<json::object> AgentsState::readAgentGitHistory(std::string machineId, std::string agentId, int64_t offset) {
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  const Agent* listed = state ? state->agent(agentId) : nullptr;
  if (!listed) co_return gitUnavailable();
  const Agent before = *listed;
  const int64_t generation = authWork();
  json::object payload{{"agentId", agentId}, {"history", true}, {"offset", offset}};
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    auto asking = guard(conn->request("git_pull_request", std::move(payload), std::chrono::seconds(45)));
    json::object reply = co_await asking;
    if (machineWorkCurrent(generation, *state) && sameGitConversation(before, state->agent(agentId))) co_return reply;
  } catch (...) {
  }
  co_return gitUnavailable();
}

Future<json::object> AgentsState::readAgentPullRequest(std::string machineId, std::string agentId) {
  std::shared_ptr<AgentMachineState> state = stateOf(machineId);
  const Agent* listed = state ? state->agent(agentId) : nullptr;
  if (!listed) co_return gitUnavailable();
  const Agent before = *listed;
  std::optional<json::object> identity;
  if (before.gitContext) {
    identity = requestIdentity(*before.gitContext);
    if (!identity) co_return gitUnavailable();
  }
  const int64_t generation = authWork();
  json::object payload{{"agentId", agentId}};
  if (identity) payload["context"] = *identity;
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    auto asking = guard(conn->request("git_pull_request", std::move(payload), std::chrono::seconds(30)));
    json::object reply = co_await asking;
    if (!machineWorkCurrent(generation, *state) || !sameGitConversation(before, state->agent(agentId))) {
      co_return gitUnavailable();
    }
    if (identity) {
      const json::value* context = reply.if_contains("context");
      if (!context || !context->is_object() || context->get_object() != *identity) co_return gitUnavailable();
    }
    co_return reply;
  } catch (...) {
  }
  co_return gitUnavailable();
}

std::optional<std::string> AgentsState::instructionsGate(const std::string& machineId) const {
  auto f = facts(machineId);
  if (!f) return "NOT_READY";
  if (f->shared || f->share) return "OWNER_REQUIRED";
  if (!f->capabilitiesKnown) return "NOT_READY";
  if (!f->agentInstructions) return "UNSUPPORTED";
  for (const auto& s : machines_.agentStates()) {
    auto here = facts(s->machineId);
    if (!here || !here->local()) continue;
    if (!here->capabilitiesKnown) return "NOT_READY";
    if (!here->agentInstructions) return "UPDATE_HERE";
  }
  return std::nullopt;
}

std::string AgentsState::shortId(const std::string& id) { return id.size() >= 9 ? id.substr(0, 8) : id; }

Future<std::optional<AgentsState::WorkFolder>> AgentsState::newWorkFolder(std::string machineId, std::string folder) {
  auto reading = guard(readGitProject(machineId, folder));
  GitProjectInfo info = GitProjectInfo::fromJson(co_await reading);
  auto normal = [](const std::string& path) {
    return isWindowsAbsolutePath(path) ? normalizeWindowsPath(path) : normalizePosixPath(path);
  };
  if (info.mainFolder && !info.error && normal(*info.mainFolder) != normal(folder)) {
    folder = *info.mainFolder;
    auto again = guard(readGitProject(machineId, folder));
    info = GitProjectInfo::fromJson(co_await again);
  }
  if (info.error) co_return std::nullopt;
  if (!info.isGit) co_return WorkFolder{folder, std::nullopt};
  std::vector<std::string> taken;
  for (const GitBranch& b : info.branches) {
    taken.push_back(b.ref);
    taken.push_back(b.name);
  }
  const std::string placeholder = placeholderBranch(taken);
  co_return WorkFolder{folder, gitFolderRequest(folder, info, std::nullopt, std::nullopt, placeholder,
                                                worktreeByDefault(info))};
}

}  // namespace corvane
