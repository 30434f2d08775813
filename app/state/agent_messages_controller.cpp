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
  traffic_.clear();
  seenIds_.clear();
  seenOrder_.clear();
  polling_.clear();
  marks_.clear();  // their timers end with them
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
                                                                                     std::string deskTabId,
                                                                                     std::optional<int> limit) {
  std::vector<std::string> tabIds = bindings_.tabIdsFor ? bindings_.tabIdsFor(deskTabId) : std::vector{deskTabId};
  std::vector<Future<std::optional<std::vector<AgentMessage>>>> asking;
  asking.reserve(tabIds.size());
  for (const std::string& tabId : tabIds) asking.push_back(logFrom(machineId, tabId, limit));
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
                                                                                 std::string tabId,
                                                                                 std::optional<int> limit) {
  if (!bindings_.request) co_return std::nullopt;
  json::object reply;
  try {
    json::object payload{{"action", "history"}, {"tabId", tabId}};
    if (limit) payload["limit"] = *limit;
    auto asking = bindings_.request(machineId, std::move(payload));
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

namespace {

constexpr Duration kMarkLife = std::chrono::seconds(5);
constexpr Duration kRecentMessage = std::chrono::seconds(60);
constexpr std::size_t kSeenIds = 500;
constexpr int kPolledMessages = 20;

std::vector<AgentMessageParty> partiesOf(const json::value* list) {
  std::vector<AgentMessageParty> out;
  if (!list || !list->is_array()) return out;
  for (const json::value& entry : list->get_array()) {
    if (auto party = AgentMessageParty::fromJson(entry)) out.push_back(std::move(*party));
  }
  return out;
}

}  // namespace

bool AgentMessagesController::remember(const std::string& messageId) {
  if (!seenIds_.insert(messageId).second) return false;
  seenOrder_.push_back(messageId);
  while (seenOrder_.size() > kSeenIds) {
    seenIds_.erase(seenOrder_.front());
    seenOrder_.pop_front();
  }
  return true;
}

void AgentMessagesController::mark(const std::string& key, PaneMessageMark m) {
  marks_.erase(key);
  Timer timer = startTimer(kMarkLife, [this, key] {
    marks_.erase(key);
    notifyListeners();
  });
  marks_.emplace(key, std::make_pair(std::move(m), std::move(timer)));
}

void AgentMessagesController::markPanes(const AgentMessageParty& from, const std::vector<AgentMessageParty>& to) {
  if (to.empty()) return;
  std::string names;
  for (const AgentMessageParty& party : to) names += (names.empty() ? "" : ", ") + nameOfParty(party);
  mark(from.key(), {"→ " + names, "Sent an agent message to " + names, false});
  const std::string sender = nameOfParty(from);
  for (const AgentMessageParty& party : to) mark(party.key(), {"← " + sender, "Agent message from " + sender, false});
}

void AgentMessagesController::handleEvent(const json::object& payload) {
  if (auto limited = payload.if_contains("limited")) {
    if (auto party = AgentMessageParty::fromJson(*limited)) {
      mark(party->key(), {"→ rate limited",
                          "Agent Messages: this corvane sent too many messages. Corvane refuses its next ones for a "
                          "few minutes.",
                          true});
      notifyListeners();
      return;
    }
  }
  const json::value* tab = payload.if_contains("tabId");
  if (!tab || !tab->is_string() || tab->get_string().empty()) return;
  const std::string tabId(tab->get_string());
  ++traffic_[bindings_.deskTabIdForMessages ? bindings_.deskTabIdForMessages(tabId) : tabId];
  const json::value* id = payload.if_contains("messageId");
  if (id && id->is_string() && remember(std::string(id->get_string()))) {
    const json::value* from = payload.if_contains("from");
    if (auto sender = from ? AgentMessageParty::fromJson(*from) : std::nullopt) {
      markPanes(*sender, partiesOf(payload.if_contains("to")));
    }
  }
  notifyListeners();
}

Future<void> AgentMessagesController::pollRemote(std::vector<RemoteMessageTab> tabs) {
  std::vector<std::pair<std::string, std::vector<std::string>>> byMachine;
  for (const RemoteMessageTab& t : tabs) {
    for (const std::string& machine : t.machineIds) {
      auto it = std::find_if(byMachine.begin(), byMachine.end(), [&](const auto& e) { return e.first == machine; });
      if (it == byMachine.end()) {
        byMachine.emplace_back(machine, std::vector<std::string>{t.tabId});
      } else {
        it->second.push_back(t.tabId);
      }
    }
  }
  std::vector<Future<void>> polls;
  for (auto& [machine, tabIds] : byMachine) {
    if (!polling_.contains(machine)) polls.push_back(pollMachine(machine, tabIds));
  }
  for (auto& p : polls) co_await guard(std::move(p));
}

Future<void> AgentMessagesController::pollMachine(std::string machineId, std::vector<std::string> tabIds) {
  const int64_t epoch = epoch_;
  polling_.insert(machineId);
  for (const std::string& tabId : tabIds) {
    auto reading = guard(historyFrom(machineId, tabId, kPolledMessages));
    std::optional<std::vector<AgentMessage>> log = co_await reading;
    if (epoch_ != epoch) co_return;  // a reset forgot the polls
    if (!log) continue;
    const WallTime now = Loop::current().clock().wallNow();
    bool marked = false;
    for (const AgentMessage& m : *log) {
      if (remember(m.id) && now - m.at < kRecentMessage) {
        markPanes(m.from, m.to);
        marked = true;
      }
    }
    if (marked) {
      ++traffic_[tabId];
      notifyListeners();
    }
  }
  polling_.erase(machineId);
}

int64_t AgentMessagesController::trafficFor(const std::string& deskTabId) const {
  auto it = traffic_.find(deskTabId);
  return it == traffic_.end() ? 0 : it->second;
}

std::optional<PaneMessageMark> AgentMessagesController::markFor(const std::string& machineId,
                                                                const std::string& agentId) const {
  auto it = marks_.find(agentMessageKey(machineId, agentId));
  return it == marks_.end() ? std::nullopt : std::optional<PaneMessageMark>(it->second.first);
}

void AgentMessagesController::seen(const std::string& machineId, const std::string& agentId) {
  if (marks_.erase(agentMessageKey(machineId, agentId)) > 0) notifyListeners();
}

void AgentMessagesRemoteWatch::dispose() {
  listening_.cancel();
  timer_.cancel();
  Controller::dispose();
}

void AgentMessagesRemoteWatch::start() {
  if (started_) return;
  started_ = true;
  listening_ = ListenerSubscription(foreground_, [this] {
    timer_.cancel();
    if (foreground_.value()) poll().ignore();
  });
  timer_.cancel();
  if (foreground_.value()) poll().ignore();
}

Future<void> AgentMessagesRemoteWatch::poll() {
  timer_.cancel();
  if (foreground_.value()) {
    std::vector<RemoteMessageTab> tabs = remoteTabs_ ? remoteTabs_() : std::vector<RemoteMessageTab>{};
    if (!tabs.empty()) {
      auto polling = guard(controller_.pollRemote(std::move(tabs)));
      co_await polling;
    }
  }
  if (started_ && foreground_.value() && !timer_.isActive()) {
    timer_ = startTimer(period_, [this] { poll().ignore(); });
  }
}

}  // namespace corvane
