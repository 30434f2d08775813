// What the machines' daemons are told of the application's focus: the
// focused agent and the agents on screen, in "app_focus" frames sent only
// over this computer's own daemon connections.
#include <cmath>

#include <boost/json/array.hpp>

#include "app/logging/app_log.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "app/state/workspace_state.h"

namespace corvane {

namespace {

std::string joinedAgentIds(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids) {
    if (!out.empty()) out += ",";
    out += id;
  }
  return out;
}

// The pool's connection to the machine when it runs through this
// computer's daemon; null for relay connections, without a pool, and when
// the daemon's trusted pipe is missing (no other route is taken).
std::shared_ptr<MachineConn> deskConnection(MachinesFamily& family, const std::string& machineId) {
  auto* machines = dynamic_cast<MachinesState*>(&family);
  MachinePool* pool = machines ? machines->pool() : nullptr;
  std::shared_ptr<MachineConn> conn = pool ? pool->current(machineId) : nullptr;
  if (!conn || conn->kind() != WsTransportKind::localPlaintext || conn->trustedPipeMissing()) return nullptr;
  return conn;
}

}  // namespace

void AppNotifier::announceAppFocus() {
  try {
    std::optional<std::string> agent;
    std::optional<std::string> machine;
    if (auto* workspace = dynamic_cast<WorkspaceState*>(workspace_.get())) {
      if (TerminalPanePtr pane = workspace->focusedPane()) {
        agent = pane->agentId ? pane->agentId : pane->ownerAgentId;
        if (agent) machine = pane->machineId;
      }
    }
    std::optional<std::string> previous = std::exchange(focusMachineId_, machine);
    if (previous && previous != machine) sendAppFocus(*previous, std::nullopt);
    focusAgentId_ = machine ? agent : std::nullopt;
    if (machine) sendAppFocus(*machine, agent);
    announceVisibleAgents();
  } catch (const std::exception& e) {
    appLog().warn("ws", "app_focus announcement failed", std::string(e.what()));
  }
}

void AppNotifier::sendAppFocus(const std::string& machineId, const std::optional<std::string>& agentId,
                               const std::vector<std::string>* given) {
  const std::vector<std::string> visible = given ? *given : visibleAgentIds(machineId);
  sentVisibleAgents_[machineId] = joinedAgentIds(visible);
  std::shared_ptr<MachineConn> conn = deskConnection(*machines_, machineId);
  if (!conn) return;
  json::array ids;
  for (const std::string& id : visible) ids.emplace_back(id);
  json::object payload{{"agentId", agentId ? json::value(*agentId) : json::value(nullptr)},
                       {"visibleAgents", std::move(ids)}};
  try {
    conn->sendTerminalFrame("app_focus", std::move(payload)).ignore();
  } catch (const std::exception&) {
    // A frame that cannot be sent is not reported.
  }
}

std::vector<std::string> AppNotifier::visibleAgentIds(const std::string& machineId) const {
  std::map<std::string, std::vector<std::string>> all = visibleAgentsByMachine();
  auto found = all.find(machineId);
  return found == all.end() ? std::vector<std::string>{} : std::move(found->second);
}

std::map<std::string, std::vector<std::string>> AppNotifier::visibleAgentsByMachine() const {
  std::map<std::string, std::vector<std::string>> out;
  if (!visible_.value()) return out;
  auto* workspace = dynamic_cast<const WorkspaceState*>(workspace_.get());
  if (!workspace) return out;
  for (const auto& [agentId, paneMachine] : workspace->visibleOnTab(true)) out[paneMachine].push_back(agentId);
  return out;
}

void AppNotifier::announceVisibleAgents() {
  if (!machines_->hasPool()) return;
  std::vector<std::string> ids;
  for (const Machine& m : machines_->machines()) ids.push_back(m.machineId);
  if (std::optional<std::string> local = machines_->localMachineId()) ids.push_back(*local);
  const std::map<std::string, std::vector<std::string>> visible = visibleAgentsByMachine();
  static const std::vector<std::string> kNone;
  std::set<std::string> done;
  for (const std::string& id : ids) {
    if (!done.insert(id).second || !deskConnection(*machines_, id)) continue;
    auto shown = visible.find(id);
    const std::vector<std::string>& agents = shown == visible.end() ? kNone : shown->second;
    auto sent = sentVisibleAgents_.find(id);
    if (sent != sentVisibleAgents_.end() && sent->second == joinedAgentIds(agents)) continue;
    sendAppFocus(id, focusMachineId_ == id ? focusAgentId_ : std::nullopt, &agents);
  }
}

void AppNotifier::announceFocusOnConnect() {
  auto* machines = dynamic_cast<MachinesState*>(machines_.get());
  if (!machines) return;
  MachinesHooks hooks;
  // A machine that (re)connected knows nothing of the focus yet; one with
  // nothing on screen and without the focus has nothing to learn.
  hooks.machineConnected = guard([this](const std::string& machineId) {
    if (focusMachineId_ != machineId && visibleAgentIds(machineId).empty()) return;
    sentVisibleAgents_.erase(machineId);
    announceVisibleAgents();
  });
  machines->attachWorkspace(hooks);
}

void AppNotifier::announceWindowForeground() {
  announceOpenPanesToDesk();
  announceVisibleAgents();
}

void AppNotifier::announceOpenPanesToDesk() {
  if (!machines_->hasPool()) return;
  auto* workspace = dynamic_cast<WorkspaceState*>(workspace_.get());
  if (!workspace) return;
  auto agentIdsOf = [](const Swarm& tab) {
    json::array ids;
    for (const TerminalPanePtr& p : tab.panes) {
      if (p->agentId) ids.emplace_back(*p->agentId);
    }
    return ids;
  };
  const Swarm& active = workspace->activeSwarm();
  json::array tiles;
  if (std::optional<std::vector<PaneRect>> shape = workspace->activeTileShape()) {
    const std::size_t count = std::min(shape->size(), active.panes.size());
    for (std::size_t i = 0; i < count; ++i) {
      const PaneRect& r = (*shape)[i];
      const TerminalPanePtr& pane = active.panes[i];
      tiles.push_back(json::object{{"x1", std::lround(r.left * 1000)},
                                   {"y1", std::lround(r.top * 1000)},
                                   {"x2", std::lround(r.right * 1000)},
                                   {"y2", std::lround(r.bottom * 1000)},
                                   {"agentId", pane->agentId.value_or("")}});
    }
  }
  json::array swarms;
  for (const SwarmPtr& tab : workspace->swarms()) {
    json::object entry{{"id", tab->id}, {"name", tab->name}};
    if (tab->superTabId) entry["superTabId"] = *tab->superTabId;
    entry["agentIds"] = agentIdsOf(*tab);
    entry["panes"] = static_cast<int64_t>(tab->panes.size());
    swarms.push_back(std::move(entry));
  }
  const json::object panes{{"agentIds", agentIdsOf(active)}, {"foreground", foreground_.value()}};
  const json::object tabs{{"active", active.id}, {"swarms", std::move(swarms)}, {"tiles", std::move(tiles)}};
  std::vector<std::string> ids;
  for (const Machine& m : machines_->machines()) ids.push_back(m.machineId);
  std::set<std::string> done;
  for (const std::string& id : ids) {
    if (!done.insert(id).second) continue;
    std::shared_ptr<MachineConn> conn = deskConnection(*machines_, id);
    if (!conn) continue;
    try {
      conn->sendTerminalFrame("app_panes", panes).ignore();
      conn->sendTerminalFrame("app_swarms", tabs).ignore();
    } catch (const std::exception&) {
      // A frame that cannot be sent is not reported.
    }
  }
}

}  // namespace corvane
