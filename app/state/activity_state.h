// The one activity every surface shows for an agent (pane headers, tab
// chips, session lists, the tray menu), derived on demand from the machine,
// the agent record, its open question, its turn marks and its unread mark.
//
//   ActivitySource src{.machine = lookup, .unreadKind = kindOf};
//   std::optional<CorvaneActivity> a = corvaneActivity(src, "machine-1", "a1");
//   std::optional<CorvaneActivity> tab = tabActivity(src, swarmTab);
#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/notify/agent_alert.h"
#include "app/state/session_list.h"
#include "app/state/swarm.h"

namespace corvane {

// Declared in tab precedence: a tab shows the activity of its agents that
// comes first here. The order follows the precedence of an agent's own
// rules (a question beats a turn at work, which beats a failure, which beats
// an unread finish, then unknown and idle), with `starting` beside `working`
// since both are under way, and the two states that say least about what
// wants the user, `paused` and `offline`, last.
enum class CorvaneActivity { needsInput, working, starting, failed, done, unknown, idle, paused, offline };

struct CorvaneActivityInfo {
  const char* mark;   // one character
  const char* label;  // tooltips, accessibility labels, the status menu
};
const CorvaneActivityInfo& activityInfo(CorvaneActivity activity);
inline std::string activityMark(CorvaneActivity a) { return activityInfo(a).mark; }
inline std::string activityLabel(CorvaneActivity a) { return activityInfo(a).label; }
// True when `a` comes before `b` in tab precedence.
inline bool activityPrecedes(CorvaneActivity a, CorvaneActivity b) { return static_cast<int>(a) < static_cast<int>(b); }

// What the activities read of the application state; empty hooks answer
// "nothing there".
struct ActivitySource {
  std::function<const SessionMachine*(const std::string& machineId)> machine = nullptr;
  std::function<std::optional<AlertKind>(const std::string& machineId, const std::string& agentId)> unreadKind =
      nullptr;
  // The Swarm client's waiting counts for a Swarm.
  std::function<int(const std::string& swarmId)> waitingTags = nullptr;
  std::function<int(const std::string& swarmId)> waitingBuddy = nullptr;
  std::function<std::string(int count)> buddyUnreadLabel = nullptr;
};

// A lookup over a machine table.
std::function<const SessionMachine*(const std::string&)> sessionMachineLookup(const std::vector<SessionMachine>& table);

std::optional<CorvaneActivity> corvaneActivity(const ActivitySource& src, const std::string& machineId,
                                               const std::string& agentId);
std::optional<CorvaneActivity> tabActivity(const ActivitySource& src, const Swarm& tab);
int tabMentionsWaiting(const ActivitySource& src, const Swarm& tab);
int tabBuddyWaiting(const ActivitySource& src, const Swarm& tab);
inline int tabWaiting(const ActivitySource& src, const Swarm& tab) {
  return tabMentionsWaiting(src, tab) + tabBuddyWaiting(src, tab);
}
std::optional<std::string> tabWaitingLabel(const ActivitySource& src, const Swarm& tab);
std::string tabMentionsLabel(int count);

// `mark`, `label`, `working` and, when given, `color` (ARGB).
boost::json::object nativeActivityPayload(CorvaneActivity activity, std::optional<uint32_t> color = std::nullopt);

// An entry of the session activity controller.
struct SessionActivityEntry {
  std::optional<WallTime> at = {};
  std::optional<CorvaneActivity> status = {};
};
std::optional<std::string> sessionActivityLabel(const SessionActivityEntry& entry, WallTime now);
std::string sessionActivityTooltip(const SessionActivityEntry& entry);

}  // namespace corvane
