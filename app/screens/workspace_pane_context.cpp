#include "app/screens/workspace_pane_context.h"

#include <vector>

#include "app/core/engine_identity.h"
#include "app/core/text_units.h"
#include "app/terminal/terminal_session.h"

namespace corvane {

namespace {

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

// The branch an agent's git context names: its project's shown branch.
std::optional<std::string> gitBranchLabel(const Agent& agent) {
  if (!agent.gitContext) return std::nullopt;
  if (auto p = agent.gitContext->displayProject(agent.project)) return p->shownBranch();
  return std::nullopt;
}

std::string cleanedOwner(const std::optional<std::string>& text) {
  return text ? std::string(trimWhiteSpace(replaceControlChars(*text))) : std::string();
}

}  // namespace

std::optional<std::string> WorkspacePaneContext::agentId() const {
  if (pane->isViewer() && pane->ownerAgentId) return pane->ownerAgentId;
  return pane->agentId;
}

std::optional<std::string> WorkspacePaneContext::engine() const {
  if (agent && agent->engine) return agent->engine;
  if (pane->session && !pane->session->options().engine.empty()) return pane->session->options().engine;
  return std::nullopt;
}

std::string paneModelLabel(const Agent* agent, const std::optional<std::string>& engine) {
  if (agent && agent->gridModel && !agent->gridModel->empty()) return *agent->gridModel;
  if (agent && agent->runtimeModelLabel && !agent->runtimeModelLabel->empty()) return *agent->runtimeModelLabel;
  if (!engine || *engine == "terminal" || engine->empty()) return "";
  if (*engine == "codex") return "OpenAI";
  if (*engine == "claude") return "Anthropic";
  return engineIdentity(*engine).name;
}

std::optional<WorkspacePaneContext> WorkspacePaneContext::focused(const PaneContextSource& source) {
  TerminalPanePtr pane = source.focusedPane ? source.focusedPane() : nullptr;
  if (!pane) return std::nullopt;
  WorkspacePaneContext c;
  c.pane = pane;
  MachineStateRef state = source.stateOf ? source.stateOf(pane->machineId) : nullptr;
  if (std::optional<std::string> id = c.agentId()) {
    const Agent* a = state ? state->agent(*id) : nullptr;
    if (!a && source.agentOf) a = source.agentOf(pane->machineId, *id);
    if (a) c.agent = *a;
    if (a && state) c.project = state->projectOf(*id);
    else if (a) c.project = a->displayProject();
  }
  c.shared = pane->sharedOwnerName.has_value() || (state && state->machine.shared);
  std::string owner;
  if (c.shared) {
    owner = cleanedOwner(pane->sharedOwnerName);
    if (owner.empty() && state) owner = cleanedOwner(state->machine.ownerName);
  }
  if (c.agent && c.agent->cloud && !c.agent->cloud->place.empty()) c.machineLabel = c.agent->cloud->place;
  else if (!owner.empty()) c.machineLabel = owner;
  else if (state) c.machineLabel = state->machine.displayName();
  else c.machineLabel = pane->machineId;
  c.projectLabel = c.project ? c.project->label() : "";
  c.branch = c.agent ? gitBranchLabel(*c.agent) : std::nullopt;
  if (!c.branch && c.project) c.branch = c.project->shownBranch();
  std::vector<std::string> lines;
  if (c.agent) lines.push_back(c.agent->displayName());
  if (std::string model = paneModelLabel(c.agent ? &*c.agent : nullptr, c.engine()); !model.empty())
    lines.push_back(model);
  lines.push_back(c.machineLabel);
  if (c.project) lines.push_back("Project: " + c.projectLabel);
  c.detail = joinLines(lines);
  return c;
}

StatusLineParts WorkspacePaneContext::format(const PromptPrefs& prefs) const {
  const bool gitAgent = agent && agent->gitContext;
  std::optional<std::string> separate;
  if (prefs.branch && gitAgent && (!project || !project->shownBranch())) separate = branch;
  StatusLineParts parts = statusLineParts(prefs.branch && !separate ? branch : std::nullopt,
                                          prefs.machine ? machineLabel : std::string(),
                                          prefs.project ? projectLabel : std::string(),
                                          {.style = prefs.statusStyle, .separateMachine = true});
  if (!separate) return parts;
  const bool segmented = isSegmented(prefs.statusStyle);
  if (!segmented && !parts.segments.empty()) parts.segments.push_back({.text = "  "});
  parts.segments.push_back({.text = *separate,
                            .tone = StatusLineTone::muted,
                            .background = segmented ? std::optional(StatusLineTone::black) : std::nullopt,
                            .field = StatusLineField::branch});
  return parts;
}

PaneContextLinks paneContextLinks(const WorkspacePaneContext& context, const PaneContextLinkRules& rules) {
  PaneContextLinks links;
  const int paneId = context.pane->id;
  auto actionFor = [&rules, paneId](StatusLineField field, bool allowed) -> std::function<void()> {
    if (!allowed || !rules.shortcutsEnabled || !rules.open) return nullptr;
    std::function<void(StatusLineField, int)> open = rules.open;
    return [open, field, paneId] { open(field, paneId); };
  };
  links[StatusLineField::machine] = {"Find corvanes on " + context.machineLabel,
                                     actionFor(StatusLineField::machine, !context.shared && rules.machineKnown)};
  if (context.project) {
    links[StatusLineField::project] = {"Find corvanes in " + context.projectLabel + "\n" + context.project->cwd,
                                       actionFor(StatusLineField::project, true)};
  }
  if (context.branch && context.project) {
    const std::string label = context.agent && context.agent->gitContext
                                  ? "Branches and pull requests · " + *context.branch + "\n" + context.detail
                                  : "Find corvanes on " + *context.branch + " in " + context.projectLabel;
    links[StatusLineField::branch] = {label, actionFor(StatusLineField::branch, true)};
  }
  return links;
}

}  // namespace corvane
