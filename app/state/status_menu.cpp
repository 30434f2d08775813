#include "app/state/status_menu.h"

#include <algorithm>
#include <set>

#include "app/core/text_pattern.h"
#include "app/state/agent_session_preview_store.h"
#include "app/state/agents_state.h"

namespace corvane {

namespace {

using ui::EncodableList;
using ui::EncodableMap;
using ui::EncodableValue;

constexpr std::size_t kMenuStatusMessageMax = 600;

EncodableValue menuTextOrNull(const std::optional<std::string>& text) {
  return text ? EncodableValue(*text) : EncodableValue();
}

EncodableValue menuMillisOrNull(const std::optional<WallTime>& time) {
  if (!time) return EncodableValue();
  return EncodableValue(
      static_cast<int64_t>(std::chrono::floor<std::chrono::milliseconds>(time->time_since_epoch()).count()));
}

EncodableValue menuPayloadValue(const boost::json::object& payload) {
  EncodableMap out;
  for (const auto& [k, v] : payload) {
    EncodableValue value;
    if (v.is_string()) value = std::string(v.get_string());
    else if (v.is_bool()) value = v.get_bool();
    else if (v.is_int64()) value = v.get_int64();
    else if (v.is_uint64()) value = static_cast<int64_t>(v.get_uint64());
    out.emplace_back(std::string(k), std::move(value));
  }
  return out;
}

EncodableValue menuActivityValue(const StatusMenuSource& src, CorvaneActivity activity, bool withColor = true) {
  std::optional<uint32_t> color;
  if (withColor && src.colorForActivity) color = src.colorForActivity(activity);
  return menuPayloadValue(nativeActivityPayload(activity, color));
}

const SessionMachine* menuMachineOf(const StatusMenuSource& src, const std::string& machineId) {
  if (!src.machines) return nullptr;
  for (const SessionMachine& m : *src.machines) {
    if (m.id == machineId) return &m;
  }
  return nullptr;
}

const PendingQuestion* menuQuestionOf(const StatusMenuSource& src, const std::string& machineId,
                                  const std::string& agentId) {
  const SessionMachine* m = menuMachineOf(src, machineId);
  if (!m || !m->state) return nullptr;
  auto it = m->state->pendingQuestions.find(agentId);
  return it == m->state->pendingQuestions.end() ? nullptr : &it->second;
}

std::optional<std::string> menuReadTokenOf(const StatusMenuSource& src, const std::string& machineId,
                                       const std::string& agentId) {
  return src.unread ? src.unread->readTokenFor(machineId, agentId) : std::nullopt;
}

using menuOwners = std::map<SessionPair, const Swarm*>;

menuOwners menuOwnersOf(const StatusMenuSource& src) {
  menuOwners owners;
  if (!src.tabs) return owners;
  for (const SwarmPtr& tab : *src.tabs) {
    bool active = src.activeTabId == tab->id;
    for (const TerminalPanePtr& pane : tab->panes) {
      if (!pane->showsAgent()) continue;
      SessionPair pair{pane->machineId, *pane->agentId};
      auto [it, added] = owners.emplace(pair, tab.get());
      if (!added && active) it->second = tab.get();
    }
  }
  return owners;
}

void menuAddLocation(const StatusMenuSource& src, const menuOwners& owners, EncodableMap& entry,
                 const std::string& machineId, const std::string& agentId) {
  auto it = owners.find({machineId, agentId});
  if (it == owners.end()) {
    entry.emplace_back("tabId", EncodableValue());
    entry.emplace_back("tabName", "Other sessions");
  } else {
    entry.emplace_back("tabId", it->second->id);
    entry.emplace_back("tabName", src.tabName ? src.tabName(*it->second) : it->second->name);
  }
  const SessionMachine* m = menuMachineOf(src, machineId);
  entry.emplace_back("machineName", m ? m->facts.displayName : std::string("Unavailable machine"));
}

struct menuKindFacts {
  CorvaneActivity activity;
  const char* label;
  int priority;
};

menuKindFacts menuFactsOf(AlertKind kind) {
  switch (kind) {
    case AlertKind::needsYou:
      return {CorvaneActivity::needsInput, "Needs input", 0};
    case AlertKind::failed:
      return {CorvaneActivity::failed, "Failed", 1};
    case AlertKind::done:
      break;
  }
  return {CorvaneActivity::done, "Ready for review", 2};
}

std::set<SessionPair> menuPanesOf(const StatusMenuSource& src) {
  std::set<SessionPair> panes;
  if (!src.tabs) return panes;
  for (const SwarmPtr& tab : *src.tabs) {
    for (const TerminalPanePtr& pane : tab->panes) {
      if (pane->showsAgent()) panes.insert({pane->machineId, *pane->agentId});
    }
  }
  return panes;
}

std::optional<std::string> menuEntryText(const EncodableMap& entry, const char* key, bool& bad) {
  for (const auto& [k, v] : entry) {
    if (k.asString() && *k.asString() == key) {
      if (v.isNull()) return std::nullopt;
      if (const std::string* s = v.asString()) return *s;
      bad = true;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

const char* menuNoticeKindName(SwarmNotice::Kind kind) {
  switch (kind) {
    case SwarmNotice::Kind::reminder:
      return "reminder";
    case SwarmNotice::Kind::agent:
      return "agent";
    case SwarmNotice::Kind::decision:
      return "decision";
    case SwarmNotice::Kind::mention:
      return "mention";
  }
  return "reminder";
}

std::string menuNoticeTitle(const SwarmNotice& n) {
  switch (n.kind) {
    case SwarmNotice::Kind::reminder:
      return "Reminder";
    case SwarmNotice::Kind::agent:
      return n.who;
    case SwarmNotice::Kind::decision:
      return n.who + " asks you";
    case SwarmNotice::Kind::mention:
      return n.who + " tagged you";
  }
  return n.who;
}

}  // namespace

ActivitySource statusMenuActivitySource(const StatusMenuSource& src) {
  ActivitySource out;
  out.machine = [&src](const std::string& id) { return menuMachineOf(src, id); };
  AgentUnread* unread = src.unread;
  out.unreadKind = [unread](const std::string& m, const std::string& a) -> std::optional<AlertKind> {
    return unread ? unread->kindFor(m, a) : std::nullopt;
  };
  return out;
}

std::optional<std::string> statusMenuMessage(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  boost::json::value v(*value);
  return statusMenuMessage(&v);
}

std::optional<std::string> statusMenuMessage(const boost::json::value* value) {
  static const TextPattern kLink("\\[([^\\]]+)\\]\\([^\\)]+\\)");
  static const TextPattern kLineMark("(^|\\n)\\s{0,3}(#{1,6}\\s+|[-*]\\s+|>\\s*)");
  static const TextPattern kBold("(\\*\\*|__)([^\\n]+?)\\1");
  static const TextPattern kBackquote("`");
  static const TextPattern kSpaces("\\s+");
  std::optional<std::string> text = previewText(value, kMenuStatusMessageMax);
  if (!text) return std::nullopt;
  std::string out = kLink.replaceAll(*text, "$1");
  out = kLineMark.replaceAll(out, " ");
  out = kBold.replaceAll(out, "$2");
  out = kBackquote.replaceAll(out, "");
  out = kSpaces.replaceAll(out, " ");
  return std::string(trimWhiteSpace(out));
}

EncodableList statusMenuEntries(const StatusMenuSource& src) {
  if (src.inbox.empty()) return {};
  menuOwners owners = menuOwnersOf(src);
  struct Built {
    EncodableMap entry;
    int priority;
    int64_t receivedMs;
  };
  std::vector<Built> built;
  for (const InboxNotification& item : src.inbox) {
    menuKindFacts kind = menuFactsOf(item.kind);
    const PendingQuestion* q = menuQuestionOf(src, item.machineId, item.agentId);
    std::optional<std::string> message;
    std::optional<WallTime> received;
    if (q) {
      message = statusMenuMessage(std::optional(q->text));
      received = q->since;
    }
    if (!message && src.unread) message = statusMenuMessage(src.unread->messageFor(item.machineId, item.agentId));
    if (!received && src.unread) received = src.unread->receivedAtFor(item.machineId, item.agentId);
    EncodableMap e;
    e.emplace_back("machineId", item.machineId);
    e.emplace_back("agentId", item.agentId);
    e.emplace_back("title", item.title);
    e.emplace_back("detail", item.detail);
    e.emplace_back("unavailable", menuTextOrNull(item.unavailable));
    e.emplace_back("unread", true);
    e.emplace_back("activity", menuActivityValue(src, kind.activity));
    e.emplace_back("label", kind.label);
    e.emplace_back("priority", static_cast<int64_t>(kind.priority));
    e.emplace_back("message", menuTextOrNull(message));
    EncodableValue receivedAt = menuMillisOrNull(received);
    e.emplace_back("receivedAt", receivedAt);
    e.emplace_back("readToken", menuTextOrNull(menuReadTokenOf(src, item.machineId, item.agentId)));
    e.emplace_back("questionId", q ? EncodableValue(q->requestId) : EncodableValue());
    menuAddLocation(src, owners, e, item.machineId, item.agentId);
    built.push_back({std::move(e), kind.priority, receivedAt.asInt().value_or(0)});
  }
  std::stable_sort(built.begin(), built.end(), [](const Built& a, const Built& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.receivedMs > b.receivedMs;
  });
  EncodableList out;
  for (Built& b : built) out.emplace_back(std::move(b.entry));
  return out;
}

EncodableList statusMenuWorkingEntries(const StatusMenuSource& src) {
  if (!src.machines) return {};
  std::set<std::string> inboxIds;
  for (const InboxNotification& item : src.inbox) inboxIds.insert(item.id());
  menuOwners owners = menuOwnersOf(src);
  ActivitySource activity = statusMenuActivitySource(src);
  EncodableList out;
  for (const CorvaneSession& s : corvaneSessions(*src.machines, menuPanesOf(src), src.hasOpenedCorvane)) {
    const std::string& machineId = s.machineId();
    const std::string& agentId = s.agent->id;
    if (!s.working || inboxIds.contains(machineId + "/" + agentId)) continue;
    if (corvaneActivity(activity, machineId, agentId) != CorvaneActivity::working) continue;
    EncodableMap e;
    e.emplace_back("machineId", machineId);
    e.emplace_back("agentId", agentId);
    e.emplace_back("sessionId", menuTextOrNull(s.agent->sessionId));
    e.emplace_back("title", s.agent->displayName());
    e.emplace_back("unread", false);
    e.emplace_back("label", "Working");
    e.emplace_back("activity", menuActivityValue(src, CorvaneActivity::working));
    std::optional<WallTime> started;
    if (src.turnStartedAt) started = src.turnStartedAt(AgentsState::turnActivityKey(machineId, agentId));
    e.emplace_back("startedAt", menuMillisOrNull(started));
    e.emplace_back("unavailable", menuTextOrNull(corvaneSessionUnavailable(s.machine, s.agent.get())));
    menuAddLocation(src, owners, e, machineId, agentId);
    e.emplace_back("readToken", menuTextOrNull(menuReadTokenOf(src, machineId, agentId)));
    e.emplace_back("questionId", s.question ? EncodableValue(s.question->requestId) : EncodableValue());
    out.emplace_back(std::move(e));
  }
  return out;
}

bool statusMenuReceiptIsCurrent(const StatusMenuSource& src, const EncodableMap& entry) {
  bool bad = false;
  auto machineId = menuEntryText(entry, "machineId", bad);
  auto agentId = menuEntryText(entry, "agentId", bad);
  auto readToken = menuEntryText(entry, "readToken", bad);
  auto questionId = menuEntryText(entry, "questionId", bad);
  if (bad || !machineId || !agentId) return false;
  if (readToken != menuReadTokenOf(src, *machineId, *agentId)) return false;
  const PendingQuestion* q = menuQuestionOf(src, *machineId, *agentId);
  return questionId == (q ? std::optional(q->requestId) : std::nullopt);
}

void clearStatusMenuNotifications(const StatusMenuSource& src, const EncodableList& receipts) {
  for (const EncodableValue& value : receipts) {
    const EncodableMap* entry = value.get<EncodableMap>();
    if (!entry) continue;
    const EncodableValue* unread = value.find(EncodableValue("unread"));
    if (!unread || *unread != EncodableValue(true)) continue;
    if (!statusMenuReceiptIsCurrent(src, *entry)) continue;
    bool bad = false;
    auto machineId = menuEntryText(*entry, "machineId", bad);
    auto agentId = menuEntryText(*entry, "agentId", bad);
    auto readToken = menuEntryText(*entry, "readToken", bad);
    if (src.readAgentNotification) src.readAgentNotification(*machineId, *agentId, readToken.value_or(""));
  }
}

EncodableList statusMenuSwarmEntries(const StatusMenuSource& src) {
  if (!src.signedIn || !src.tabs || !src.openSwarm) return {};
  std::vector<std::string> swarmIds;
  for (const SwarmPtr& tab : *src.tabs) {
    if (tab->superTabId && std::find(swarmIds.begin(), swarmIds.end(), *tab->superTabId) == swarmIds.end()) {
      swarmIds.push_back(*tab->superTabId);
    }
  }
  EncodableList out;
  for (const std::string& swarmId : swarmIds) {
    std::optional<StatusMenuSwarm> swarm = src.openSwarm(swarmId);
    if (!swarm || !swarm->hasSnapshot || swarm->lostAccess) continue;
    for (const SwarmNotice& n : swarm->notices) {
      std::optional<std::string> project = n.projectName;
      std::optional<std::string> title = n.conversationTitle;
      if (n.kind == SwarmNotice::Kind::reminder || n.kind == SwarmNotice::Kind::agent) {
        project = swarm->conversationProject ? swarm->conversationProject(n.conversationId) : std::nullopt;
        if (n.kind == SwarmNotice::Kind::agent) {
          title = swarm->conversationTitle ? swarm->conversationTitle(n.conversationId) : std::nullopt;
        }
      }
      std::string detail;
      for (const auto& part : {project, title}) {
        if (!part || part->empty()) continue;
        if (!detail.empty()) detail += " · ";
        detail += *part;
      }
      std::optional<std::string> message =
          n.kind == SwarmNotice::Kind::agent ? statusMenuMessage(std::optional(n.text.value_or("")))
                                             : statusMenuMessage(n.text);
      EncodableMap e;
      e.emplace_back("swarmTabId", swarmId);
      e.emplace_back("kind", menuNoticeKindName(n.kind));
      e.emplace_back("id", n.id);
      e.emplace_back("title", menuNoticeTitle(n));
      e.emplace_back("message", menuTextOrNull(message));
      e.emplace_back("unread", true);
      e.emplace_back("activity", menuActivityValue(src, CorvaneActivity::needsInput, false));
      e.emplace_back("tabName", swarm->name);
      e.emplace_back("detail", detail);
      e.emplace_back("receivedAt", menuMillisOrNull(n.at));
      out.emplace_back(std::move(e));
    }
  }
  return out;
}

}  // namespace corvane
