// Whether a git reading still belongs to the agent's conversation, and what
// identifies the project a pull-request reading is about.
//
//   if (!sameGitConversation(before, agents.agent(m, id))) return unavailable;
//   if (auto identity = requestIdentity(*agent.gitContext)) payload["context"] = *identity;
#pragma once

#include <boost/json/object.hpp>
#include <optional>

#include "app/core/agent.h"
#include "app/core/agent_git_context.h"

namespace corvane {

// False without `after`; else whether both have the same id, session,
// engine, Codex profile and project folder.
bool sameGitConversation(const Agent& before, const Agent* after);
// "cwd", "branch" and "remote" (null when absent) of the recent project,
// else of the current one, when it shows a branch.
std::optional<boost::json::object> requestIdentity(const AgentGitContext& context);

}  // namespace corvane
