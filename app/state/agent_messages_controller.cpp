#include "app/state/agent_messages_controller.h"

#include <algorithm>
#include <map>

#include "app/core/json_rules.h"
#include "app/core/text_units.h"

namespace corvane {

namespace json = boost::json;

namespace {

AgentMessageTabSetting* settingIn(AgentMessageTabSettings& settings, const std::string& tabId) {
  auto it = std::find_if(settings.begin(), settings.end(), [&](const auto& entry) { return entry.first == tabId; });
  return it == settings.end() ? nullptr : &it->second;
}

}  // namespace

AgentMessageTabSettings parseTabSettings(const std::optional<json::object>& document) {
  AgentMessageTabSettings out;
  if (!document) return out;
  const json::value* tabs = document->if_contains("tabs");
  if (!tabs || !tabs->is_array()) return out;
  for (const json::value& entry : tabs->get_array()) {
    if (!entry.is_object()) continue;
    std::optional<std::string> id = json_rules::nonEmptyString(json_rules::field(entry, "id"));
    if (!id) continue;
    const json::value* enabled = entry.get_object().if_contains("enabled");
    const json::value* leader = entry.get_object().if_contains("leader");
    AgentMessageTabSetting setting{enabled && enabled->is_bool() && enabled->get_bool(),
                                   leader ? AgentMessageLeader::fromJson(*leader) : std::nullopt};
    if (AgentMessageTabSetting* known = settingIn(out, *id)) {
      *known = std::move(setting);
    } else {
      out.emplace_back(std::move(*id), std::move(setting));
    }
  }
  return out;
}

AgentMessagesController::AgentMessagesController(AgentMessagesBindings bindings) : bindings_(std::move(bindings)) {}

AgentMessagesController::~AgentMessagesController() { AgentMessagesController::dispose(); }

Future<void> AgentMessagesController::refresh() {
  const int64_t revision = ++settingsRevision_;
  const int64_t epoch = epoch_;
  ++refreshing_;
  std::optional<json::object> document;
  bool read = false;
  try {
    auto reading = bindings_.readSettings ? bindings_.readSettings()
                                          : Future<std::optional<json::object>>::ready(std::nullopt);
    document = co_await guard(std::move(reading));
    read = true;
  } catch (const std::exception&) {
    // A failed read keeps what is known.
  }
  --refreshing_;
  if (!read || epoch != epoch_ || revision != settingsRevision_) co_return;
  const bool available = document.has_value();
  AgentMessageTabSettings settings = parseTabSettings(document);
  if (available == available_ && settings == settings_) co_return;
  available_ = available;
  settings_ = std::move(settings);
  notifyListeners();
}

std::optional<AgentMessageLeader> AgentMessagesController::leaderOf(const std::string& tabId) const {
  auto it = std::find_if(settings_.begin(), settings_.end(), [&](const auto& entry) { return entry.first == tabId; });
  return it == settings_.end() ? std::nullopt : it->second.leader;
}

void AgentMessagesController::applyTabSetting(const std::string& tabId, std::optional<AgentMessageLeader> leader) {
  ++settingsRevision_;
  AgentMessageTabSettings next = settings_;
  if (AgentMessageTabSetting* known = settingIn(next, tabId)) {
    *known = known->withLeader(std::move(leader));
  } else {
    next.emplace_back(tabId, AgentMessageTabSetting{}.withLeader(std::move(leader)));
  }
  settings_ = std::move(next);
  notifyListeners();
}

void AgentMessagesController::reset() {
  ++settingsRevision_;
  ++epoch_;
  available_ = false;
  settings_.clear();
  notifyListeners();
}

Future<AgentMessageHistory> AgentMessagesController::history(std::string deskTabId, std::vector<std::string> machineIds,
                                                             std::set<std::string> memberIds) {
  std::vector<std::string> machines;
  for (std::string& id : machineIds) {
    if (std::find(machines.begin(), machines.end(), id) == machines.end()) machines.push_back(std::move(id));
  }
  std::vector<Future<std::optional<std::vector<AgentMessage>>>> asking;
  asking.reserve(machines.size());
  for (const std::string& id : machines) asking.push_back(historyFrom(id, deskTabId));
  AgentMessageHistory out;
  std::set<std::string> answered;
  std::vector<AgentMessage> merged;
  std::map<std::string, size_t> byId;
  for (size_t i = 0; i < asking.size(); ++i) {
    std::optional<std::vector<AgentMessage>> log = co_await guard(std::move(asking[i]));
    if (!log) continue;
    answered.insert(machines[i]);
    for (AgentMessage& m : *log) {
      auto known = byId.find(m.id);
      if (known == byId.end()) {
        byId.emplace(m.id, merged.size());
        merged.push_back(std::move(m));
      } else {
        merged[known->second] = merged[known->second].merge(m);
      }
    }
  }
  std::stable_sort(merged.begin(), merged.end(), [](const AgentMessage& a, const AgentMessage& b) {
    return a.at != b.at ? a.at < b.at : a.id < b.id;
  });
  out.complete = std::includes(answered.begin(), answered.end(), memberIds.begin(), memberIds.end());
  out.reached = !answered.empty();
  out.messages = std::move(merged);
  co_return out;
}

Future<std::optional<std::vector<AgentMessage>>> AgentMessagesController::historyFrom(std::string machineId,
                                                                                     std::string deskTabId) {
  std::vector<std::string> tabIds = bindings_.tabIdsFor ? bindings_.tabIdsFor(deskTabId) : std::vector{deskTabId};
  std::vector<Future<std::optional<std::vector<AgentMessage>>>> asking;
  asking.reserve(tabIds.size());
  for (const std::string& tabId : tabIds) asking.push_back(logFrom(machineId, tabId));
  std::optional<std::vector<AgentMessage>> all;
  for (auto& one : asking) {
    std::optional<std::vector<AgentMessage>> log = co_await guard(std::move(one));
    if (!log) continue;
    if (!all) all.emplace();
    for (AgentMessage& m : *log) all->push_back(std::move(m));
  }
  co_return all;
}

Future<std::optional<std::vector<AgentMessage>>> AgentMessagesController::logFrom(std::string machineId,
                                                                                 std::string tabId) {
  if (!bindings_.request) co_return std::nullopt;
  json::object reply;
  try {
    auto asking = bindings_.request(machineId, json::object{{"action", "history"}, {"tabId", tabId}});
    reply = co_await guard(std::move(asking));
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  const json::value* messages = reply.if_contains("messages");
  if (reply.contains("error") || !messages || !messages->is_array()) co_return std::nullopt;
  std::vector<AgentMessage> out;
  for (const json::value& entry : messages->get_array()) {
    std::optional<AgentMessage> m = AgentMessage::fromJson(entry);
    if (m && m->tabId == tabId) out.push_back(std::move(*m));
  }
  co_return out;
}

std::string AgentMessagesController::nameOfParty(const AgentMessageParty& party) const {
  if (bindings_.agentName) {
    if (std::optional<std::string> listed = bindings_.agentName(party.machineId, party.agentId)) {
      std::string_view trimmed = trimWhiteSpace(*listed);
      if (!trimmed.empty()) return std::string(trimmed);
    }
  }
  if (!party.name.empty()) return party.name;
  return party.agentId.substr(0, 8);
}

}  // namespace corvane
