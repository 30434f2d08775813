#include "app/state/agent_git_conversation.h"

namespace corvane {

bool sameGitConversation(const Agent& before, const Agent* after) {
  if (!after) return false;
  auto folder = [](const Agent& a) { return a.project ? std::optional(a.project->cwd) : std::nullopt; };
  return before.id == after->id && before.sessionId == after->sessionId && before.engine == after->engine &&
         before.codexHome == after->codexHome && folder(before) == folder(*after);
}

std::optional<boost::json::object> requestIdentity(const AgentGitContext& context) {
  const std::optional<AgentProject>& project = context.recentProject ? context.recentProject : context.current;
  if (!project || !project->shownBranch()) return std::nullopt;
  boost::json::object identity;
  identity["cwd"] = project->cwd;
  identity["branch"] = *project->branch;
  if (project->remote) {
    identity["remote"] = *project->remote;
  } else {
    identity["remote"] = nullptr;
  }
  return identity;
}

}  // namespace corvane
