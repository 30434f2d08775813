#include "app/super_tabs/super_tab_sidebar.h"

#include <algorithm>

#include "app/super_tabs/super_tab_controller.h"

namespace corvane {

namespace {

constexpr const char* kGroupTerminals = "*";

bool holds(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

SuperTabSidebar::SuperTabSidebar(SuperTabController& controller) : c_(controller) {}

bool SuperTabSidebar::gone() const { return c_.disposed_ || c_.takenAway_; }

bool SuperTabSidebar::devicesSelected() const { return c_.local_.devicesSelected; }

std::vector<std::shared_ptr<const SuperTabAgent>> SuperTabSidebar::terminalAgents(const std::string& conversationId) const {
  std::vector<std::shared_ptr<const SuperTabAgent>> out;
  if (c_.takenAway_ || c_.local_.devicesSelected || !c_.snapshot_) return out;
  auto entry = c_.local_.terminals.find(conversationId);
  auto conversation = c_.snapshot_->conversation(conversationId);
  if (entry == c_.local_.terminals.end() || !conversation) return out;
  std::vector<std::string> pane = conversation->agentIds;
  for (const auto& project : c_.snapshot_->projects) {
    if (project.leadConversationId != conversationId || !conversation->leadId) continue;
    if (holds(conversation->agentIds, *conversation->leadId)) pane = {*conversation->leadId};
  }
  const std::string& named = entry->second;
  if (named != kGroupTerminals && holds(conversation->agentIds, named) && !holds(pane, named)) {
    if (auto agent = c_.snapshot_->agent(named)) out.push_back(agent);
    return out;
  }
  for (const auto& agent : c_.snapshot_->agents) {
    if (holds(pane, agent->id)) out.push_back(agent);
  }
  return out;
}

bool SuperTabSidebar::groupTerminalsOpen(const std::string& conversationId) const {
  if (c_.takenAway_ || c_.local_.devicesSelected) return false;
  auto entry = c_.local_.terminals.find(conversationId);
  return entry != c_.local_.terminals.end() && entry->second == kGroupTerminals;
}

void SuperTabSidebar::moveDevices(bool on) {
  c_.local_.devicesSelected = on;
  ++c_.viewTurn_;
  c_.sender_->clearOperationNotice();
}

void SuperTabSidebar::selectTerminal(const std::string& conversationId, const std::optional<std::string>& agentId) {
  if (gone()) return;
  if (agentId) {
    auto conversation = c_.snapshot_ ? c_.snapshot_->conversation(conversationId) : nullptr;
    if (!conversation || !holds(conversation->agentIds, *agentId)) return;
  }
  auto& terminals = c_.local_.terminals;
  auto entry = terminals.find(conversationId);
  bool same = agentId ? entry != terminals.end() && entry->second == *agentId : entry == terminals.end();
  if (same && !c_.local_.devicesSelected) return;
  if (c_.local_.devicesSelected) moveDevices(false);
  if (agentId) {
    terminals[conversationId] = *agentId;
  } else if (entry != terminals.end()) {
    terminals.erase(entry);
  }
  c_.saveSoon();
  c_.changed();
}

void SuperTabSidebar::selectGroupTerminals(const std::string& conversationId) {
  if (gone() || !c_.snapshot_ || !c_.snapshot_->conversation(conversationId)) return;
  c_.local_.terminals[conversationId] = kGroupTerminals;
  if (c_.local_.devicesSelected) moveDevices(false);
  c_.saveSoon();
  c_.changed();
}

void SuperTabSidebar::openAgentTerminal(const std::string& agentId, std::optional<std::string> conversationId) {
  terminalRequest_ = std::make_pair(agentId, std::move(conversationId));
  c_.changed();
}

std::optional<std::pair<std::string, std::optional<std::string>>> SuperTabSidebar::takeTerminalRequest() {
  auto request = std::move(terminalRequest_);
  terminalRequest_.reset();
  return request;
}

void SuperTabSidebar::selectDevices() {
  if (gone() || c_.local_.devicesSelected) return;
  moveDevices(true);
  c_.saveSoon();
  c_.changed();
}

void SuperTabSidebar::leaveDevices() {
  if (c_.disposed_ || !c_.local_.devicesSelected) return;
  moveDevices(false);
  c_.saveSoon();
  c_.changed();
}

bool SuperTabSidebar::isMachineExpanded(const std::string& machineId) const {
  return holds(c_.local_.expandedMachines, machineId);
}

void SuperTabSidebar::toggleMachineExpanded(const std::string& machineId) {
  auto& expanded = c_.local_.expandedMachines;
  auto it = std::find(expanded.begin(), expanded.end(), machineId);
  if (it == expanded.end()) {
    expanded.push_back(machineId);
  } else {
    expanded.erase(it);
  }
  c_.saveSoon();
  c_.changed();
}

void SuperTabSidebar::toggle(bool& flag) {
  flag = !flag;
  c_.saveSoon();
  c_.changed();
}

void SuperTabSidebar::toggleAgentsGroup() { toggle(c_.local_.agentsGroupOpen); }
void SuperTabSidebar::toggleProjectsGroup() { toggle(c_.local_.projectsGroupOpen); }
void SuperTabSidebar::toggleTopTeamsGroup() { toggle(c_.local_.topTeamsGroupOpen); }
void SuperTabSidebar::toggleYourMachinesGroup() { toggle(c_.local_.yourMachinesGroupOpen); }

std::set<std::string> SuperTabSidebar::decisionsAside() const {
  return {c_.local_.decisionsAside.begin(), c_.local_.decisionsAside.end()};
}

void SuperTabSidebar::setDecisionsAside(const std::vector<std::string>& ids, bool aside) {
  auto& list = c_.local_.decisionsAside;
  bool changed = false;
  for (const auto& id : ids) {
    auto it = std::find(list.begin(), list.end(), id);
    if (aside && it == list.end()) {
      list.push_back(id);
      changed = true;
    } else if (!aside && it != list.end()) {
      list.erase(it);
      changed = true;
    }
  }
  if (!changed) return;
  c_.saveSoon();
  c_.changed();
}

void SuperTabSidebar::forgetDecisionsAside(const std::function<bool(const std::string&)>& gone) {
  if (std::erase_if(c_.local_.decisionsAside, gone) > 0) c_.saveSoon();
}

std::optional<std::string> SuperTabSidebar::stepNameOf(const SuperTabMessage& message) const {
  auto conversation = c_.snapshot_ ? c_.snapshot_->conversation(message.conversationId) : nullptr;
  if (!conversation || !conversation->reviewOf) return std::nullopt;
  return conversation->step ? *conversation->step : conversation->title;
}

}  // namespace corvane
