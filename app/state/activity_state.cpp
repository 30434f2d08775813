#include "app/state/activity_state.h"

#include <array>
#include <set>

namespace corvane {

const CorvaneActivityInfo& activityInfo(CorvaneActivity activity) {
  static const std::array<CorvaneActivityInfo, 9> infos = {{
      {"!", "Needs input"},
      {"●", "Working"},
      {"◌", "Starting"},
      {"✕", "Failed"},
      {"✓", "Done"},
      {"?", "Unknown"},
      {"○", "Idle"},
      {"‖", "Paused"},
      {"⊘", "Offline"},
  }};
  return infos[static_cast<std::size_t>(activity)];
}

std::function<const SessionMachine*(const std::string&)> sessionMachineLookup(const std::vector<SessionMachine>& table) {
  return [&table](const std::string& id) -> const SessionMachine* {
    for (const SessionMachine& m : table) {
      if (m.id == id) return &m;
    }
    return nullptr;
  };
}

std::optional<CorvaneActivity> corvaneActivity(const ActivitySource& src, const std::string& machineId,
                                               const std::string& agentId) {
  const SessionMachine* m = src.machine ? src.machine(machineId) : nullptr;
  if (!m || !m->state) return std::nullopt;
  const Agent* a = m->state->agent(agentId);
  if (!a || a->engine == std::optional<std::string>("terminal")) return std::nullopt;
  if (m->offline || m->facts.needsLink || (!m->facts.shared && !m->facts.connected)) return CorvaneActivity::offline;
  if (a->isStopped()) return CorvaneActivity::paused;
  if (a->launchState == "starting" || a->launchState == "held") return CorvaneActivity::starting;
  if (a->launchState == "failed") {
    return a->launchError == std::optional<std::string>("RESUME_UNCONFIRMED") ? CorvaneActivity::needsInput
                                                                             : CorvaneActivity::failed;
  }
  const AgentMachineState& s = *m->state;
  if (s.pendingQuestions.contains(agentId)) return CorvaneActivity::needsInput;
  if (s.processingAgents.contains(agentId)) return CorvaneActivity::working;
  if (s.failedAgents.contains(agentId)) return CorvaneActivity::failed;
  if (src.unreadKind && src.unreadKind(machineId, agentId) == std::optional<AlertKind>(AlertKind::done)) {
    return CorvaneActivity::done;
  }
  if (s.processingLapsed.contains(agentId)) return CorvaneActivity::unknown;
  return CorvaneActivity::idle;
}

int tabMentionsWaiting(const ActivitySource& src, const Swarm& tab) {
  if (!tab.superTabId || !src.waitingTags) return 0;
  return src.waitingTags(*tab.superTabId);
}

int tabBuddyWaiting(const ActivitySource& src, const Swarm& tab) {
  if (!tab.superTabId || !src.waitingBuddy) return 0;
  return src.waitingBuddy(*tab.superTabId);
}

std::optional<CorvaneActivity> tabActivity(const ActivitySource& src, const Swarm& tab) {
  if (tab.kind == kStoreTabKind) return std::nullopt;
  if (tab.kind == kOrchestratorTabKind && tab.orchestratorMachineId) return std::nullopt;
  if (tabMentionsWaiting(src, tab) > 0) return CorvaneActivity::needsInput;
  std::optional<CorvaneActivity> best;
  std::set<std::pair<std::string, std::string>> seen;
  for (const TerminalPanePtr& pane : tab.panes) {
    const std::optional<std::string>& agentId = pane->kind == PaneKind::terminal ? pane->agentId : pane->ownerAgentId;
    if (!agentId || !seen.insert({pane->machineId, *agentId}).second) continue;
    auto activity = corvaneActivity(src, pane->machineId, *agentId);
    if (activity && (!best || activityPrecedes(*activity, *best))) best = activity;
  }
  return best;
}

std::string tabMentionsLabel(int count) {
  return "Tagged in " + std::to_string(count) + " " + (count == 1 ? "message" : "messages");
}

std::optional<std::string> tabWaitingLabel(const ActivitySource& src, const Swarm& tab) {
  std::string out;
  if (int n = tabMentionsWaiting(src, tab); n > 0) out = tabMentionsLabel(n);
  if (int n = tabBuddyWaiting(src, tab); n > 0 && src.buddyUnreadLabel) {
    if (!out.empty()) out += " · ";
    out += src.buddyUnreadLabel(n);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

boost::json::object nativeActivityPayload(CorvaneActivity activity, std::optional<uint32_t> color) {
  boost::json::object out{{"mark", activityMark(activity)},
                          {"label", activityLabel(activity)},
                          {"working", activity == CorvaneActivity::working}};
  if (color) out["color"] = *color;
  return out;
}

std::optional<std::string> sessionActivityLabel(const SessionActivityEntry& entry, WallTime now) {
  if (!entry.at) return std::nullopt;
  return corvaneActivityAge(entry.at, now);
}

std::string sessionActivityTooltip(const SessionActivityEntry& entry) {
  std::string out;
  if (entry.status) out = activityLabel(*entry.status);
  if (entry.at) {
    if (!out.empty()) out += " · ";
    out += corvaneActivityTooltip(*entry.at);
  }
  return out;
}

}  // namespace corvane
