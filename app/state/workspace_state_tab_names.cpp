// The names the user sees for the tabs: a custom or kind name, the
// machine's window name for the tab's agents, or the most telling trait of
// its agents (type, project, machine).
#include <array>

#include "app/core/agent.h"
#include "app/core/engine_identity.h"
#include "app/core/text_units.h"
#include "app/state/workspace_state.h"
#include "app/terminal/terminal_session.h"

namespace corvane {

std::optional<AgentProject> WorkspaceHost::projectOf(const std::string& machineId, const std::string& agentId) const {
  const Agent* a = agent(machineId, agentId);
  return a ? a->displayProject() : std::nullopt;
}

namespace {

enum TabTrait { kTypeTrait = 0, kProjectTrait = 1, kMachineTrait = 2 };

struct TraitVote {
  int count = 0;
  std::string label;
  int trait = kTypeTrait;
};

// Label to count, in the order first voted.
using Votes = std::vector<std::pair<std::string, int>>;

void vote(Votes& votes, const std::string& label) {
  for (auto& v : votes) {
    if (v.first == label) {
      ++v.second;
      return;
    }
  }
  votes.emplace_back(label, 1);
}

std::string typeLabel(const std::string& engine) {
  const EngineIdentity identity = engineIdentity(engine);
  if (identity.category == "Code" && engine.find('/') == std::string::npos) return "code";
  const std::size_t slash = identity.id.rfind('/');
  return slash == std::string::npos ? identity.id : identity.id.substr(slash + 1);
}

}  // namespace

std::optional<WindowNameRequest> WorkspaceState::windowNameRequest(const Swarm& tab) const {
  if (tab.nameIsCustom || tab.kind == kStoreTabKind || tab.kind == kCompanionsTabKind || tab.kind == kDevicesTabKind)
    return std::nullopt;
  if (tab.kind == kOrchestratorTabKind && tab.orchestratorId && tab.orchestratorMachineId) return std::nullopt;
  if (!host_) return std::nullopt;
  // Machine to its agents, each once, in the order first met.
  std::vector<std::pair<std::string, std::vector<const Agent*>>> groups;
  std::vector<std::pair<std::string, int>> counts;  // in the order first counted
  for (const TerminalPanePtr& pane : tab.panes) {
    if (pane->isViewer() || !pane->agentId) continue;
    const Agent* agent = host_->agent(pane->machineId, *pane->agentId);
    if (!agent) continue;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == pane->machineId; });
    if (group == groups.end()) group = groups.insert(groups.end(), {pane->machineId, {}});
    const bool known = std::any_of(group->second.begin(), group->second.end(),
                                   [&](const Agent* a) { return a->id == agent->id; });
    if (known) continue;
    group->second.push_back(agent);
    std::optional<AgentProject> project = host_->projectOf(pane->machineId, agent->id);
    if (!project || !project->branch || project->branch->empty() || agent->engine == "terminal") continue;
    auto count = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == pane->machineId; });
    if (count == counts.end()) {
      counts.emplace_back(pane->machineId, 1);
    } else {
      ++count->second;
    }
  }
  if (counts.empty()) return std::nullopt;
  const auto* best = &counts.front();
  for (const auto& c : counts) {
    if (c.second > best->second) best = &c;
  }
  WindowNameRequest request;
  request.machineId = best->first;
  for (const auto& g : groups) {
    if (g.first != best->first) continue;
    for (const Agent* a : g.second) {
      request.agentIds.push_back(a->id);
      request.names.push_back(a->displayName());
    }
  }
  return request;
}

std::vector<std::pair<std::string, std::string>> WorkspaceState::workspaceTabNames() const {
  // 1. Each tab's best label per trait.
  std::vector<std::vector<TraitVote>> traits;
  for (const SwarmPtr& tab : swarms_) {
    std::vector<TraitVote>& list = traits.emplace_back();
    if (tab->nameIsCustom || (tab->kind == kSuperTabKind && tab->superTabId) || !host_) continue;
    std::array<Votes, 3> votes;
    std::set<std::pair<std::string, std::string>> seen;
    for (const TerminalPanePtr& pane : tab->panes) {
      if (pane->kind == PaneKind::web || !pane->agentId) continue;
      if (!seen.insert({pane->machineId, *pane->agentId}).second) continue;
      const Agent* agent = host_->agent(pane->machineId, *pane->agentId);
      std::string engine;
      if (agent && agent->wyl && !agent->wyl->empty()) {
        engine = *agent->wyl;
      } else if (agent && agent->engine && !agent->engine->empty()) {
        engine = *agent->engine;
      } else if (pane->session) {
        engine = pane->session->options().engine;
      }
      if (!engine.empty()) {
        std::string type = typeLabel(engine);
        if (!type.empty()) vote(votes[kTypeTrait], type);
      }
      if (agent && host_->knowsMachine(pane->machineId)) {
        std::optional<AgentProject> project = host_->projectOf(pane->machineId, agent->id);
        std::string label = project ? project->label() : std::string();
        if (!label.empty()) vote(votes[kProjectTrait], label);
      }
      std::string machine = host_->machineName(pane->machineId).value_or(pane->machineId);
      if (!machine.empty()) vote(votes[kMachineTrait], machine);
    }
    for (int t = kTypeTrait; t <= kMachineTrait; ++t) {
      const Votes& v = votes[static_cast<std::size_t>(t)];
      if (v.empty()) continue;
      const auto* best = &v.front();
      for (const auto& entry : v) {
        if (entry.second > best->second) best = &entry;
      }
      list.push_back({best->second, best->first, t});
    }
  }
  // How many tabs' lists hold this trait and label.
  auto spread = [&traits](const TraitVote& v) {
    int n = 0;
    for (const auto& list : traits) {
      n += std::any_of(list.begin(), list.end(), [&](const TraitVote& o) { return o.trait == v.trait && o.label == v.label; })
               ? 1
               : 0;
    }
    return n;
  };

  std::vector<std::pair<std::string, std::string>> names;
  for (std::size_t i = 0; i < swarms_.size(); ++i) {
    const Swarm& tab = *swarms_[i];
    // Machines are asked only for tabs whose name can take a window name.
    const auto windowName = [&]() -> std::optional<std::string> {
      if (!autoRenameTabs_ || !host_) return std::nullopt;
      std::optional<WindowNameRequest> request = windowNameRequest(tab);
      return request ? host_->windowNameFor(*request) : std::nullopt;
    };
    std::optional<std::string> asked;
    std::string name;
    if (tab.nameIsCustom || (tab.kind == kSuperTabKind && tab.superTabId)) {
      name = tab.name;
    } else if (tab.kind == kStoreTabKind) {
      name = "store";
    } else if (tab.kind == kCompanionsTabKind) {
      name = "companions";
    } else if (tab.kind == kDevicesTabKind) {
      name = "Devices";
    } else if (tab.kind == kOrchestratorTabKind && tab.orchestratorId && tab.orchestratorMachineId) {
      name = "orchestrator";
    } else if ((asked = windowName())) {
      name = *asked;
    } else if (traits[i].empty()) {
      name = kNewTabName;
    } else {
      // More votes win; then the rarer label; then the earlier trait.
      const TraitVote* best = &traits[i].front();
      for (const TraitVote& v : traits[i]) {
        if (v.count > best->count || (v.count == best->count && spread(v) < spread(*best))) best = &v;
      }
      name = best->label;
    }
    names.emplace_back(tab.id, std::move(name));
  }
  return names;
}

void WorkspaceState::renameTabAutomatically(const std::string& id, const std::string& name) {
  SwarmPtr tab = swarmById(id);
  std::string_view trimmed = trimWhiteSpace(name);
  if (!tab || tab->nameIsCustom || trimmed.empty()) return;
  // Whole characters only: a surrogate pair that would straddle the limit goes.
  std::string cut(cutUtf16(trimmed, kMaxTabNameUnits));
  if (cut == tab->name) return;
  tab->name = std::move(cut);
  persistLayout();
  notify();
}

void WorkspaceState::setAutoRenameTabs(bool on) {
  if (on == autoRenameTabs_) return;
  autoRenameTabs_ = on;
  notify();
}

}  // namespace corvane
