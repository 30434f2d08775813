#include "app/super_tabs/super_tab_local_state.h"

#include <algorithm>

#include "app/core/text_pattern.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

using namespace super_tab_read;
using boost::json::array;
using boost::json::value;

namespace {

constexpr char kUnsentText[] = "Not sent before this window closed.";

std::vector<std::string> strings(const value* v) {
  std::vector<std::string> out;
  if (!v || !v->is_array()) return out;
  for (const value& item : v->get_array()) {
    if (item.is_string()) out.emplace_back(item.get_string());
  }
  return out;
}

std::map<std::string, std::string> textMap(const value* v) {
  std::map<std::string, std::string> out;
  if (!v || !v->is_object()) return out;
  for (const auto& e : v->get_object()) {
    if (e.value().is_string()) out[std::string(e.key())] = std::string(e.value().get_string());
  }
  return out;
}

bool flagOr(const object& o, std::string_view key, bool fallback) {
  const value* v = member(o, key);
  return v && v->is_bool() ? v->get_bool() : fallback;
}

object textObject(const std::map<std::string, std::string>& m) {
  object o;
  for (const auto& [k, v] : m) o[k] = v;
  return o;
}

array textArray(const std::vector<std::string>& items) {
  array a;
  for (const auto& s : items) a.emplace_back(s);
  return a;
}

}  // namespace

std::string superTabRefusalText(const std::string& error) {
  static const TextPattern kSchemaWords("Unrecognized key|^command(\\.\\w+)*: ");
  return kSchemaWords.find(error) ? "The server couldn't take this message." : error;
}

void SuperTabLocalState::rememberOpenThread(const std::string& conversationId, const std::string& root) {
  openThreads.erase(std::remove_if(openThreads.begin(), openThreads.end(),
                                   [&](const auto& e) { return e.first == conversationId; }),
                    openThreads.end());
  openThreads.emplace_back(conversationId, root);
  if (openThreads.size() > kKeptThreads) openThreads.erase(openThreads.begin());
}

SuperTabLocalState SuperTabLocalState::restore(const object& doc, std::string tabId, std::string accountId) {
  SuperTabLocalState s;
  s.tabId = std::move(tabId);
  s.accountId = std::move(accountId);
  if (textIfText(doc, "tabId") != s.tabId || textIfText(doc, "accountId") != s.accountId) return s;
  s.sendOrder = strings(member(doc, "sendOrder"));
  s.hasSavedSelection = textIfText(doc, "selectedId").has_value();
  s.expandedMachines = strings(member(doc, "expandedMachines"));
  s.decisionsAside = strings(member(doc, "decisionsAside"));
  s.devicesSelected = flag(doc, "devicesSelected");
  s.unreadOnly = flag(doc, "unreadOnly");
  s.machinesGroupOpen = flagOr(doc, "machinesGroupOpen", true);
  s.buddiesGroupOpen = flagOr(doc, "buddiesGroupOpen", true);
  s.agentsGroupOpen = flagOr(doc, "agentsGroupOpen", true);
  s.projectsGroupOpen = flagOr(doc, "projectsGroupOpen", true);
  s.yourMachinesGroupOpen = flagOr(doc, "yourMachinesGroupOpen", false);
  s.topTeamsGroupOpen = flagOr(doc, "topTeamsGroupOpen", false);
  s.modelsGroupOpen = flagOr(doc, "modelsGroupOpen", true);
  s.offlineMachinesOpen = flagOr(doc, "offlineMachinesOpen", false);
  s.sessionProjectId = textIfText(doc, "sessionProjectId").value_or("");
  s.selectedId = textIfText(doc, "selectedId").value_or("lead");
  s.drafts = textMap(member(doc, "drafts"));
  s.terminals = textMap(member(doc, "terminals"));
  if (const value* m = member(doc, "mentions"); m && m->is_object()) {
    for (const auto& e : m->get_object()) {
      if (e.value().is_object()) s.mentions[std::string(e.key())] = textMap(&e.value());
    }
  }
  if (const value* r = member(doc, "readAt"); r && r->is_object()) {
    for (const auto& e : r->get_object()) {
      if (auto n = numberAsInteger(e.value())) s.readAt[std::string(e.key())] = *n;
    }
  }
  if (const value* t = member(doc, "threadSeen"); t && t->is_object()) {
    for (const auto& e : t->get_object()) {
      if (auto n = numberAsInteger(e.value())) s.threadSeen.emplace_back(std::string(e.key()), *n);
    }
  }
  if (const value* t = member(doc, "openThreads"); t && t->is_object()) {
    for (const auto& e : t->get_object()) {
      if (e.value().is_string() && !e.value().get_string().empty()) {
        s.rememberOpenThread(std::string(e.key()), std::string(e.value().get_string()));
      }
    }
  }
  if (const value* t = member(doc, "openThread"); t && t->is_object()) {
    auto conversation = textIfText(t->get_object(), "conversationId");
    auto root = textIfText(t->get_object(), "root");
    if (conversation && root) {
      s.openThread = {*conversation, *root};
      bool known = std::any_of(s.openThreads.begin(), s.openThreads.end(),
                               [&](const auto& e) { return e.first == *conversation; });
      if (!known) s.rememberOpenThread(*conversation, *root);
    }
  }
  if (const value* t = member(doc, "threadDrafts"); t && t->is_object()) {
    for (const auto& e : t->get_object()) {
      const object* d = e.value().if_object();
      if (!d) continue;
      auto conversation = textIfText(*d, "conversationId");
      auto text = textIfText(*d, "text");
      if (!conversation || !text || text->empty()) continue;
      s.threadDrafts.emplace_back(std::string(e.key()),
                                  SuperTabThreadDraft{*conversation, *text, textMap(member(*d, "mentions"))});
    }
  }
  if (const value* r = member(doc, "refused"); r && r->is_object()) {
    for (const auto& e : r->get_object()) {
      if (!e.value().is_array()) continue;
      std::vector<SuperTabRefusedSend> sends;
      for (const value& item : e.value().get_array()) {
        const object* entry = item.if_object();
        if (!entry) continue;
        auto operationId = textIfText(*entry, "operationId");
        const value* command = member(*entry, "command");
        auto error = textIfText(*entry, "error");
        if (!operationId || !command || !command->is_object() || !error) continue;
        // A refused entry with malformed mentions is dropped alone; failing
        // here would keep the Swarm from ever opening again.
        const value* mentions = member(*entry, "mentions");
        if (mentions && !mentions->is_object()) continue;
        std::string text = flag(*entry, "unsent") ? std::string() : superTabRefusalText(*error);
        sends.push_back({*operationId, command->get_object(), textMap(mentions), std::move(text)});
      }
      if (!sends.empty()) s.refused.emplace_back(std::string(e.key()), std::move(sends));
    }
  }
  if (const value* p = member(doc, "pending"); p && p->is_object()) {
    auto operationId = textIfText(p->get_object(), "operationId");
    const value* command = member(p->get_object(), "command");
    if (operationId && command && command->is_object()) s.pending = {{*operationId, command->get_object()}};
  }
  return s;
}

object SuperTabLocalState::toJson() const {
  object o;
  o["tabId"] = tabId;
  o["accountId"] = accountId;
  o["selectedId"] = selectedId;
  o["expandedMachines"] = textArray(expandedMachines);
  o["decisionsAside"] = textArray(decisionsAside);
  o["devicesSelected"] = devicesSelected;
  o["unreadOnly"] = unreadOnly;
  o["machinesGroupOpen"] = machinesGroupOpen;
  o["buddiesGroupOpen"] = buddiesGroupOpen;
  o["agentsGroupOpen"] = agentsGroupOpen;
  o["projectsGroupOpen"] = projectsGroupOpen;
  o["yourMachinesGroupOpen"] = yourMachinesGroupOpen;
  o["topTeamsGroupOpen"] = topTeamsGroupOpen;
  o["modelsGroupOpen"] = modelsGroupOpen;
  o["offlineMachinesOpen"] = offlineMachinesOpen;
  o["sessionProjectId"] = sessionProjectId;
  o["drafts"] = textObject(drafts);
  o["terminals"] = textObject(terminals);
  object mentionsJson;
  for (const auto& [k, v] : mentions) mentionsJson[k] = textObject(v);
  o["mentions"] = std::move(mentionsJson);
  object readJson;
  for (const auto& [k, v] : readAt) readJson[k] = v;
  o["readAt"] = std::move(readJson);
  object seenJson;
  size_t skip = threadSeen.size() > kKeptThreads ? threadSeen.size() - kKeptThreads : 0;
  for (size_t i = skip; i < threadSeen.size(); ++i) seenJson[threadSeen[i].first] = threadSeen[i].second;
  o["threadSeen"] = std::move(seenJson);
  if (!openThreads.empty()) {
    object threads;
    for (const auto& [c, root] : openThreads) threads[c] = root;
    o["openThreads"] = std::move(threads);
  }
  if (openThread) o["openThread"] = object{{"conversationId", openThread->first}, {"root", openThread->second}};
  if (!threadDrafts.empty()) {
    object drafts;
    size_t from = threadDrafts.size() > kKeptThreads ? threadDrafts.size() - kKeptThreads : 0;
    for (size_t i = from; i < threadDrafts.size(); ++i) {
      const auto& [root, d] = threadDrafts[i];
      object entry{{"conversationId", d.conversationId}, {"text", d.text}};
      if (!d.mentions.empty()) entry["mentions"] = textObject(d.mentions);
      drafts[root] = std::move(entry);
    }
    o["threadDrafts"] = std::move(drafts);
  }
  if (pending) o["pending"] = object{{"operationId", pending->first}, {"command", pending->second}};
  if (!sendOrder.empty()) o["sendOrder"] = textArray(sendOrder);
  if (!refused.empty()) {
    object byConversation;
    for (const auto& [conversation, sends] : refused) {
      array list;
      for (const auto& send : sends) {
        object entry{{"operationId", send.operationId}, {"command", send.command}, {"mentions", textObject(send.mentions)}};
        entry["error"] = send.error.empty() ? kUnsentText : send.error;
        if (send.error.empty()) entry["unsent"] = true;
        list.push_back(std::move(entry));
      }
      byConversation[conversation] = std::move(list);
    }
    o["refused"] = std::move(byConversation);
  }
  return o;
}

}  // namespace corvane
