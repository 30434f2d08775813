#include "app/screens/status_entry_open.h"

#include "app/screens/notification_inbox.h"
#include "app/state/agents_services.h"
#include "app/state/agents_state.h"
#include "app/state/status_menu.h"
#include "app/state/workspace_state.h"

namespace corvane {

using ui::EncodableList;
using ui::EncodableMap;
using ui::EncodableValue;

namespace {

EncodableValue encodableOf(const boost::json::value& v) {
  if (v.is_string()) return EncodableValue(std::string(v.as_string()));
  if (v.is_bool()) return EncodableValue(v.as_bool());
  if (v.is_int64()) return EncodableValue(v.as_int64());
  if (v.is_uint64()) return EncodableValue(static_cast<int64_t>(v.as_uint64()));
  if (v.is_double()) return EncodableValue(v.as_double());
  if (v.is_object()) return EncodableValue(encodableEntry(v.as_object()));
  if (v.is_array()) {
    EncodableList out;
    for (const boost::json::value& item : v.as_array()) out.push_back(encodableOf(item));
    return EncodableValue(std::move(out));
  }
  return EncodableValue();
}

const EncodableValue* entryField(const EncodableMap& entry, const char* key) {
  for (const auto& [k, v] : entry)
    if (k.asString() && *k.asString() == key) return &v;
  return nullptr;
}

std::optional<std::string> entryText(const EncodableMap& entry, const char* key) {
  const EncodableValue* v = entryField(entry, key);
  if (const std::string* s = v ? v->asString() : nullptr) return *s;
  return std::nullopt;
}

}  // namespace

EncodableMap encodableEntry(const boost::json::object& entry) {
  EncodableMap out;
  for (const auto& [k, v] : entry) out.emplace_back(EncodableValue(std::string(k)), encodableOf(v));
  return out;
}

StatusEntryOpenHost statusEntryOpenHost(
    AgentsState& agents, WorkspaceState& workspace,
    std::function<bool(const std::string& machineId, const std::string& agentId)> hasOpenedCorvane) {
  AgentsState* a = &agents;
  WorkspaceState* w = &workspace;
  // The tray's view as of now; its table and tabs live through `use`.
  auto withSource = [a, hasOpenedCorvane](const std::function<void(const StatusMenuSource&)>& use) {
    AgentsServices* services = a->services();
    if (!services) return;
    const std::vector<SessionMachine> table = services->sessionMachines();
    const std::vector<SwarmPtr> tabs = services->workspaceTabs();
    StatusMenuSource src = services->statusMenuSource(table, tabs);
    src.inbox = notificationInbox(*a, hasOpenedCorvane);
    use(src);
  };
  StatusEntryOpenHost h;
  h.entries = [withSource](bool working) {
    EncodableList out;
    withSource([&](const StatusMenuSource& src) { out = working ? statusMenuWorkingEntries(src) : statusMenuEntries(src); });
    return out;
  };
  h.current = [withSource](const EncodableMap& entry) {
    bool current = false;
    withSource([&](const StatusMenuSource& src) { current = statusMenuReceiptIsCurrent(src, entry); });
    return current;
  };
  h.destination = [w](const std::string& machineId, const std::string& agentId,
                      const std::optional<std::string>& tabId) -> std::optional<StatusDestination> {
    std::optional<StatusDestination> first;
    for (const SwarmPtr& tab : w->swarms()) {
      for (const TerminalPanePtr& pane : tab->panes) {
        if (pane->machineId != machineId || pane->agentId != agentId) continue;
        if (tabId && tab->id == *tabId) return StatusDestination{tab->id, pane->id};
        if (!first) first = StatusDestination{tab->id, pane->id};
      }
    }
    return first;
  };
  h.activate = [w](StatusDestination d) {
    SwarmPtr tab = w->swarmById(d.tabId);
    if (!tab) return Future<bool>::ready(false);
    w->selectSwarm(d.tabId);
    w->focusPane(d.paneId, true);
    return Future<bool>::ready(w->activeSwarm().id == d.tabId);
  };
  h.markRead = [a](const std::string& machineId, const std::string& agentId, const std::optional<std::string>& token) {
    a->readAgentNotification(machineId, agentId, token);
  };
  return h;
}

Future<void> openStatusCorvane(StatusEntryOpenHost host, boost::json::object json) {
  const EncodableMap entry = encodableEntry(json);
  if (!host.current || !host.current(entry)) co_return;
  const std::optional<std::string> machineIdText = entryText(entry, "machineId");
  const std::optional<std::string> agentIdText = entryText(entry, "agentId");
  if (!machineIdText || !agentIdText) co_return;
  const std::string machineId = *machineIdText;
  const std::string agentId = *agentIdText;
  const EncodableValue* unreadValue = entryField(entry, "unread");
  const bool working = unreadValue && *unreadValue == EncodableValue(false);
  const bool unread = unreadValue && *unreadValue == EncodableValue(true);
  const EncodableMap* listed = nullptr;
  const EncodableList list = host.entries ? host.entries(working) : EncodableList{};
  for (const EncodableValue& item : list) {
    const EncodableMap* m = item.get<EncodableMap>();
    if (m && entryText(*m, "machineId") == machineId && entryText(*m, "agentId") == agentId) {
      listed = m;
      break;
    }
  }
  if (!listed || entryText(*listed, "unavailable")) co_return;
  if (working && entryText(*listed, "sessionId") != entryText(entry, "sessionId")) co_return;
  std::optional<StatusDestination> place =
      host.destination ? host.destination(machineId, agentId, entryText(entry, "tabId")) : std::nullopt;
  if (!place) co_return;
  if (host.closeForm && !host.closeForm()) co_return;
  if (host.closeSearch) host.closeSearch();
  std::exception_ptr failure;
  try {
    Future<bool> activated = host.activate ? host.activate(*place) : Future<bool>::ready(false);
    const bool opened = co_await activated;
    const bool mounted = host.mounted && host.mounted();
    if (mounted && opened && unread && host.current(entry) && host.markRead)
      host.markRead(machineId, agentId, entryText(entry, "readToken"));
  } catch (...) {
    failure = std::current_exception();
  }
  if (host.mounted && host.mounted() && host.revealWindow) {
    Future<void> revealed = host.revealWindow();
    co_await revealed;
  }
  if (failure) std::rethrow_exception(failure);
}

Future<void> openSwarmNotice(SwarmNoticeOpenHost host, boost::json::object json) {
  const EncodableMap notice = encodableEntry(json);
  const std::optional<std::string> swarmId = entryText(notice, "swarmTabId");
  const std::optional<std::string> kind = entryText(notice, "kind");
  const std::optional<std::string> id = entryText(notice, "id");
  if (!swarmId || !kind || !id) co_return;
  bool listed = false;
  const EncodableList list = host.entries ? host.entries() : EncodableList{};
  for (const EncodableValue& item : list) {
    const EncodableMap* m = item.get<EncodableMap>();
    if (!m || entryText(*m, "swarmTabId") != swarmId) continue;
    if (*kind == "all" || (entryText(*m, "kind") == kind && entryText(*m, "id") == id)) listed = true;
  }
  if (!listed || !host.controllerOpen || !host.controllerOpen(*swarmId)) co_return;
  const std::optional<std::string> tab = host.linkedTab ? host.linkedTab(*swarmId) : std::nullopt;
  if (!tab) co_return;
  if (host.closeForm && !host.closeForm()) co_return;
  if (host.closeSearch) host.closeSearch();
  if (host.openSwarm) host.openSwarm(*swarmId, *tab);
  if (host.openNotice) host.openNotice(*swarmId, *kind, *id);
  if (host.revealWindow) {
    Future<void> revealed = host.revealWindow();
    co_await revealed;
  }
}

}  // namespace corvane
