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

std::string AgentProject::label() const {
  auto lastName = [](std::string_view path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    auto cut = path.find_last_of("/\\:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
  };
  if (repository && !repository->empty()) {
    std::string_view name = lastName(*repository);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".git") name.remove_suffix(4);
    if (!name.empty()) return std::string(name);
  }
  return std::string(lastName(cwd));
}

}  // namespace corvane
