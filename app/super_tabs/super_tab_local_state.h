// The small per-Swarm document kept on this computer: what the user was
// looking at, what they typed and did not send, local read marks, and the
// sends that never reached the service. Built and restored whole; the
// controller debounces and serialises its writes.
//
//   SuperTabLocalState state = SuperTabLocalState::restore(doc, tabId, accountId);
//   std::string text = boost::json::serialize(state.toJson());
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

struct SuperTabRefusedSend {
  std::string operationId;
  boost::json::object command;
  std::map<std::string, std::string> mentions;
  std::string error;  // empty: never answered (shown as unsent)
};

struct SuperTabThreadDraft {
  std::string conversationId;
  std::string text;
  std::map<std::string, std::string> mentions;
};

struct SuperTabLocalState {
  static constexpr size_t kKeptThreads = 500;

  std::string tabId;
  std::string accountId;
  std::string selectedId = "lead";
  bool hasSavedSelection = false;
  std::vector<std::string> expandedMachines;
  std::vector<std::string> decisionsAside;
  bool devicesSelected = false;
  bool unreadOnly = false;
  bool machinesGroupOpen = true;
  bool buddiesGroupOpen = true;
  bool agentsGroupOpen = true;
  bool projectsGroupOpen = true;
  bool yourMachinesGroupOpen = false;
  bool topTeamsGroupOpen = false;
  bool modelsGroupOpen = true;
  bool offlineMachinesOpen = false;
  std::string sessionProjectId;
  std::map<std::string, std::string> drafts;
  std::map<std::string, std::string> terminals;
  std::map<std::string, std::map<std::string, std::string>> mentions;
  std::map<std::string, int64_t> readAt;
  // Insertion order kept; only the newest 500 are written.
  std::vector<std::pair<std::string, int64_t>> threadSeen;
  // Oldest first, at most 500.
  std::vector<std::pair<std::string, std::string>> openThreads;
  std::optional<std::pair<std::string, std::string>> openThread;  // conversation, root
  // By thread root; oldest first.
  std::vector<std::pair<std::string, SuperTabThreadDraft>> threadDrafts;
  std::optional<std::pair<std::string, boost::json::object>> pending;  // operation id, command
  std::vector<std::string> sendOrder;
  // By conversation, in order.
  std::vector<std::pair<std::string, std::vector<SuperTabRefusedSend>>> refused;

  // Restores `doc` when it belongs to `tabId` and `accountId`; otherwise
  // an empty state of theirs. Entries of the wrong type are skipped.
  static SuperTabLocalState restore(const boost::json::object& doc, std::string tabId, std::string accountId);
  boost::json::object toJson() const;
  // Remembers the open thread of a conversation, newest last.
  void rememberOpenThread(const std::string& conversationId, const std::string& root);
};

// The refusal text shown for a stored `error`: schema complaints of the
// service read "The server couldn't take this message.".
std::string superTabRefusalText(const std::string& error);

}  // namespace corvane
