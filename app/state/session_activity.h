// When the sessions a list shows were last active and what they are doing:
// the application's own agents from the application state, sessions of
// other agent tools from their daemons (every 5 s, only while the list is
// on screen and only for the rows it watches). Also the daemon read of a
// session's tail that both this and the session tails use.
//
//   SessionActivityController activity(machines, app, activityOf);
//   activity.watch(rowsInView);                 // rows in view plus the selected one
//   SessionActivityEntry e = activity.read(row);
//   activity.setSeen(false);                    // the list went off screen
//
// UI loop only; nothing of it runs after dispose().
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/session_content_hit.h"
#include "app/state/activity_state.h"
#include "app/state/agents_machines.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

// A row a session list shows, as the search names it.
struct SessionDestination {
  std::string id = {};
  std::string machineId = {};
  std::string agentId = {};
  std::optional<WallTime> lastActivityAt = {};
  std::optional<ExternalSessionRef> external = {};
};

// The reply of `session_tail` (4 s) on a connected machine that needs no
// link; a refusal gives its payload with `error` set to the code; none for
// a machine that cannot be searched or any other failure.
Future<std::optional<boost::json::object>> readSessionTailReply(AgentsMachines& machines, std::string machineId,
                                                                 std::string sessionId,
                                                                 std::optional<int64_t> maxChars = std::nullopt,
                                                                 std::optional<int64_t> beforeTurn = std::nullopt);

class SessionActivityController final : public Controller {
 public:
  static constexpr Duration kPoll = std::chrono::seconds(5);
  static constexpr int64_t kTailChars = 1000;
  using ActivityOf =
      std::function<std::optional<CorvaneActivity>(const std::string& machineId, const std::string& agentId)>;
  using TailReader =
      std::function<Future<std::optional<boost::json::object>>(const std::string& machineId, const std::string& sessionId)>;

  // Listens to `app` (and `unread` when given) and republishes on change.
  SessionActivityController(AgentsMachines& machines, Listenable& app, ActivityOf activityOf,
                            Listenable* unread = nullptr, TailReader readTail = nullptr);

  void watch(const std::vector<SessionDestination>& rows);
  void setSeen(bool seen);
  bool seen() const { return seen_; }
  SessionActivityEntry read(const SessionDestination& row) const;
  // The last published entry of a watched row.
  std::optional<SessionActivityEntry> published(const std::string& id) const;
  Future<void> refresh();
  bool polling() const { return timer_.isActive(); }

 private:
  bool machineConnected(const std::string& machineId) const;
  void poll();
  void schedule();
  Future<void> readExternal(SessionDestination row, int64_t generation);
  void appChanged();

  AgentsMachines& machines_;
  ActivityOf activityOf_;
  TailReader readTail_;
  std::map<std::string, SessionDestination> watched_;
  std::map<std::string, SessionActivityEntry> statuses_;
  std::map<std::string, SessionActivityEntry> cache_;
  std::set<std::string> notIndexed_;
  Timer timer_;
  bool refreshing_ = false;
  bool refreshQueued_ = false;
  bool seen_ = true;
  int64_t generation_ = 0;
  ListenerSubscription appListener_;
  ListenerSubscription unreadListener_;
};

}  // namespace corvane
