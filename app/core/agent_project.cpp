#include "app/core/agent_project.h"

#include "app/core/json_rules.h"

namespace corvane {

std::optional<AgentProject> AgentProject::fromJson(const boost::json::value& json) {
  using namespace json_rules;
  if (!json.is_object()) return std::nullopt;
  auto name = plainText(field(json, "name"), 256);
  auto cwd = plainText(field(json, "cwd"), 4096);
  if (!name || !cwd) return std::nullopt;
  return AgentProject{
      .name = std::move(*name),
      .cwd = std::move(*cwd),
      .root = plainText(field(json, "root"), 4096),
      .remote = plainText(field(json, "remote"), 4096),
      .repository = plainText(field(json, "repository"), 4096),
      .branch = plainText(field(json, "branch"), 256),
      .worktree = isTrue(field(json, "worktree")),
      .branchPending = isTrue(field(json, "branchPending")),
  };
}

bool AgentProject::detached() const { return branch && branch->starts_with("Detached "); }

std::optional<std::string> AgentProject::shownBranch() const {
  if (branchPending || detached()) return std::nullopt;
  return branch;
}

}  // namespace corvane
