// The client's lookups and renames of agents across the open Swarms.
#include <algorithm>

#include "app/super_tabs/super_tab_client.h"
#include "app/super_tabs/super_tab_sender.h"

namespace corvane {

namespace {

// Runs of white space made one space, trimmed.
std::string squeezedName(const std::string& text) {
  std::string out;
  bool space = false;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += ch;
  }
  return out;
}

}  // namespace

void SuperTabClient::forgetReleased(const std::string& tabId) {
  std::erase_if(releasedSnapshots_, [&](const auto& entry) { return entry.first == tabId; });
}

std::pair<std::shared_ptr<const SuperTabSnapshot>, std::shared_ptr<const SuperTabAgent>> SuperTabClient::leadOfCorvane(
    const std::string& machineId, const std::string& corvaneId) const {
  std::vector<std::shared_ptr<const SuperTabSnapshot>> states;
  for (const auto& id : order_) {
    if (auto snapshot = controllers_.at(id)->snapshot()) states.push_back(std::move(snapshot));
  }
  for (const auto& entry : releasedSnapshots_) states.push_back(entry.second);
  for (const auto& state : states) {
    for (const auto& agent : state->agents) {
      if (agent->machineId == machineId && agent->corvaneId == corvaneId && state->isLead(agent->id)) {
        return {state, agent};
      }
    }
  }
  return {nullptr, nullptr};
}

std::optional<std::string> SuperTabClient::leadCoordinatorForCorvane(const std::string& machineId,
                                                                     const std::string& corvaneId) const {
  auto [state, agent] = leadOfCorvane(machineId, corvaneId);
  if (!agent) return std::nullopt;
  return state->coordinatorNameOf(state->leadProjectForAgent(agent->id)->id);
}

std::optional<std::string> SuperTabClient::leadProtectionReasonForCorvane(const std::string& machineId,
                                                                          const std::string& corvaneId) const {
  auto [state, agent] = leadOfCorvane(machineId, corvaneId);
  if (!agent) return std::nullopt;
  return state->leadProtectionReason(agent->id);
}

bool SuperTabClient::agentNamesChanged(const std::string& tabId) {
  ControllerPtr controller = peek(tabId);
  auto state = controller ? controller->snapshot() : nullptr;
  if (!state) return false;
  std::string text;
  for (const auto& agent : state->agents) {
    if (!text.empty()) text += "|";
    text += agent->id + ":" + SuperTabSnapshot::shownName(*agent);
  }
  auto [known, added] = agentNames_.try_emplace(tabId, text);
  if (!added && known->second == text) return false;
  known->second = text;
  return true;
}

Future<int64_t> SuperTabClient::syncChosenNames(SuperTabChosenName findAgent, std::optional<std::string> corvaneId,
                                                std::optional<std::string> machineId,
                                                std::optional<std::string> tabId) {
  std::vector<ControllerPtr> targets;
  for (const auto& id : order_) {
    if (!tabId || id == *tabId) targets.push_back(controllers_.at(id));
  }
  int64_t renamed = 0;
  for (const ControllerPtr& controller : targets) {
    auto state = controller->snapshot();
    if (!state || controller->disposed()) continue;
    for (const auto& agent : state->agents) {
      if ((machineId && agent->machineId != *machineId) || (corvaneId && agent->corvaneId != *corvaneId)) continue;
      if (agent->personId()) continue;
      const std::string& me = controller->accountId();
      if (agent->contributorId != me && agent->machineOwnerId != me) continue;
      std::optional<std::string> chosen = findAgent ? findAgent(agent->machineId, agent->corvaneId) : std::nullopt;
      if (!chosen) continue;
      std::string name = squeezedName(*chosen);
      if (name.empty() || name == squeezedName(SuperTabSnapshot::shownName(*agent))) continue;
      if (!renamesSent_.insert(controller->tabId() + "|" + agent->id + "|" + name).second) continue;
      Future<std::optional<std::string>> asked = controller->sender().renameAgent(agent->id, name);
      std::optional<std::string> failure = co_await life_.guard(asked);
      if (!failure) ++renamed;
    }
  }
  co_return renamed;
}

Future<std::vector<std::string>> SuperTabClient::renameCorvaneAgent(std::string machineId, std::string corvaneId,
                                                                     std::string name) {
  std::vector<ControllerPtr> targets;
  for (const auto& id : order_) targets.push_back(controllers_.at(id));
  std::vector<std::string> failures;
  for (const ControllerPtr& controller : targets) {
    auto state = controller->snapshot();
    if (!state || controller->disposed()) continue;
    auto agent = std::find_if(state->agents.begin(), state->agents.end(), [&](const auto& a) {
      return a->machineId == machineId && a->corvaneId == corvaneId;
    });
    if (agent == state->agents.end()) continue;
    Future<std::optional<std::string>> asked = controller->sender().renameAgent((*agent)->id, name);
    std::optional<std::string> failure = co_await life_.guard(asked);
    if (failure) failures.push_back(*failure);
  }
  co_return failures;
}

}  // namespace corvane
