// The entries of the tray status menu: the sessions that want the user
// (notification entries), those at work (working entries) and the notices
// of the open Swarms, as insertion-ordered maps for `corvane/status_menu`;
// the cleaning of their message texts; and the check of an entry that comes
// back before it is acted on.
//
//   StatusMenuSource src = ...;   // the application state, read through hooks
//   tray.update(statusMenuEntries(src), statusMenuWorkingEntries(src), true);
//   if (statusMenuReceiptIsCurrent(src, chosen)) open(chosen);
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "app/notify/agent_alert.h"
#include "app/state/activity_state.h"
#include "app/state/agent_unread.h"
#include "app/state/session_list.h"
#include "app/state/swarm.h"
#include "ui/services/encodable_value.h"

namespace corvane {

// One item of the notification inbox.
struct InboxNotification {
  std::string machineId = {};
  std::string agentId = {};
  std::string title = {};   // the agent's display name, or "Unavailable corvane"
  std::string detail = {};  // machine name, project label and branch
  AlertKind kind = AlertKind::done;
  std::optional<std::string> unavailable = {};
  std::string id() const { return machineId + "/" + agentId; }
};

// One notice of an open Swarm, as its activity companion gives it.
struct SwarmNotice {
  enum class Kind { reminder, agent, decision, mention };
  Kind kind = Kind::reminder;
  std::string id = {};              // reminder, decision, mention: its id; agent: its conversation id
  std::string conversationId = {};  // reminder and agent need
  std::string who = {};             // the need's words, the asker's or the lead's name
  std::optional<std::string> text = {};  // reminder text, need detail, decision question, mention text
  std::optional<std::string> projectName = {};        // decision and mention
  std::optional<std::string> conversationTitle = {};  // reminder: its own; decision and mention: theirs
  std::optional<WallTime> at = {};
};

// An open Swarm's controller, as far as the menu reads it.
struct StatusMenuSwarm {
  std::string id = {};
  std::string name = {};
  bool hasSnapshot = false;
  bool lostAccess = false;
  // From the snapshot: a conversation's project name and title.
  std::function<std::optional<std::string>(const std::string& conversationId)> conversationProject = nullptr;
  std::function<std::optional<std::string>(const std::string& conversationId)> conversationTitle = nullptr;
  std::vector<SwarmNotice> notices = {};  // reminders, agents, decisions, mentions
};

struct StatusMenuSource {
  std::vector<InboxNotification> inbox = {};
  const std::vector<SessionMachine>* machines = nullptr;  // the machine table, in order
  std::function<bool(const std::string& machineId, const std::string& agentId)> hasOpenedCorvane = nullptr;
  const std::vector<SwarmPtr>* tabs = nullptr;
  std::optional<std::string> activeTabId = {};
  std::function<std::string(const Swarm& tab)> tabName = nullptr;  // the tab's own name when empty
  AgentUnread* unread = nullptr;
  std::function<std::optional<WallTime>(const std::string& turnKey)> turnStartedAt = nullptr;
  std::function<std::optional<uint32_t>(CorvaneActivity)> colorForActivity = nullptr;
  std::function<bool(const std::string& machineId, const std::string& agentId, const std::string& readToken)>
      readAgentNotification = nullptr;
  bool signedIn = false;
  std::function<std::optional<StatusMenuSwarm>(const std::string& swarmId)> openSwarm = nullptr;
};

ui::EncodableList statusMenuEntries(const StatusMenuSource& src);
ui::EncodableList statusMenuWorkingEntries(const StatusMenuSource& src);
ui::EncodableList statusMenuSwarmEntries(const StatusMenuSource& src);
// One line of plain text, at most 600 characters before Markdown is removed.
std::optional<std::string> statusMenuMessage(const boost::json::value* value);
std::optional<std::string> statusMenuMessage(const std::optional<std::string>& value);
bool statusMenuReceiptIsCurrent(const StatusMenuSource& src, const ui::EncodableMap& entry);
void clearStatusMenuNotifications(const StatusMenuSource& src, const ui::EncodableList& receipts);

// The activity source over the menu's machine table and unread marks.
ActivitySource statusMenuActivitySource(const StatusMenuSource& src);

}  // namespace corvane
