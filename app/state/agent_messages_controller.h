// Agent messages as far as the agents state needs them: the service's
// settings of the desk tabs (whether the service offers agent messages at
// all, each tab's leader, a leader the service confirmed), and a tab's
// message history merged from the logs of every machine that runs its
// agents. Settings reads that a newer read, an applied setting or a reset
// overtook are dropped.
//
//   AgentMessagesController messages(bindings);
//   co_await messages.refresh();
//   if (messages.available()) leader = messages.leaderOf(tabId);
//   AgentMessageHistory h = co_await messages.history(tabId, {"m1", "m2"}, {"m1", "m2"});
//
// UI loop only.
#pragma once

#include <boost/json/object.hpp>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/agent_message.h"
#include "app/core/agent_message_leader.h"
#include "app/state/agent_message_tabs.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"
#include "ui/foundation/loop.h"
#include "ui/foundation/change_notifier.h"

namespace corvane {

struct AgentMessageTabSetting {
  bool enabled = false;
  std::optional<AgentMessageLeader> leader;

  AgentMessageTabSetting withLeader(std::optional<AgentMessageLeader> other) const { return {enabled, std::move(other)}; }
  bool operator==(const AgentMessageTabSetting&) const = default;
};

// Desk tab id to setting, in the order the ids first appeared.
using AgentMessageTabSettings = std::vector<std::pair<std::string, AgentMessageTabSetting>>;

// The `tabs` list of the settings document; empty without a document or a
// list. Entries need a non-empty `id`; a later entry of an id replaces the
// earlier one in its place.
AgentMessageTabSettings parseTabSettings(const std::optional<boost::json::object>& document);

struct AgentMessageHistory {
  bool complete = false;  // every member machine answered
  std::vector<AgentMessage> messages;  // merged, oldest first
  bool reached = false;   // at least one machine answered
};

// What a pane shows for 5 s after a message passed its agent.
struct PaneMessageMark {
  std::string label;
  std::string tooltip;
  bool warning = false;  // the rate-limit mark
  bool operator==(const PaneMessageMark&) const = default;
};

struct AgentMessagesBindings {
  // The tab ids whose logs hold a desk tab's messages (the desk tab id first).
  std::function<std::vector<std::string>(const std::string& deskTabId)> tabIdsFor;
  // An agent's name in its machine's list; none when unknown.
  std::function<std::optional<std::string>(const std::string& machineId, const std::string& agentId)> agentName;
  // The settings document; none: the service does not know agent messages (404).
  std::function<Future<std::optional<boost::json::object>>()> readSettings;
  // "agent_messages" on the machine's connection (8 s).
  std::function<Future<boost::json::object>(const std::string& machineId, boost::json::object payload)> request;
  // The desk tab a log's tab id belongs to (a shared tab's member tab); the
  // id itself when not given.
  std::function<std::string(const std::string& tabId)> deskTabIdForMessages = nullptr;
};

class AgentMessagesController final : public Controller {
 public:
  explicit AgentMessagesController(AgentMessagesBindings bindings);
  ~AgentMessagesController() override;

  // Rereads the settings; a failed read changes nothing. Notifies only on a change.
  Future<void> refresh();
  bool refreshing() const { return refreshing_ > 0; }
  bool available() const { return available_; }
  const AgentMessageTabSettings& tabSettings() const { return settings_; }
  std::optional<AgentMessageLeader> leaderOf(const std::string& tabId) const;
  // Sets the tab's leader locally (a default setting when the tab had none);
  // a read in flight is dropped. Notifies.
  void applyTabSetting(const std::string& tabId, std::optional<AgentMessageLeader> leader);
  // Forgets the account's settings. Notifies.
  void reset();

  // The tab's messages from the machines (each asked once), merged by id and
  // sorted by time, then id.
  Future<AgentMessageHistory> history(std::string deskTabId, std::vector<std::string> machineIds,
                                      std::set<std::string> memberIds);
  // The list's name, else the daemon's, else the first 8 characters of the id.
  std::string nameOfParty(const AgentMessageParty& party) const;

  // A "messages_changed" event: a rate-limited agent, or a message between
  // agents (its tab's traffic, and marks on the panes of its sender and
  // recipients). Notifies.
  void handleEvent(const boost::json::object& payload);
  // Reads the last 20 messages of each remote tab's machines (one poll per
  // machine at a time) and marks those under 60 s old not seen before.
  Future<void> pollRemote(std::vector<RemoteMessageTab> tabs);
  int64_t trafficFor(const std::string& deskTabId) const;
  std::optional<PaneMessageMark> markFor(const std::string& machineId, const std::string& agentId) const;
  // The user saw the agent's pane: its mark goes.
  void seen(const std::string& machineId, const std::string& agentId);

 private:
  Future<std::optional<std::vector<AgentMessage>>> historyFrom(std::string machineId, std::string deskTabId,
                                                               std::optional<int> limit = std::nullopt);
  Future<std::optional<std::vector<AgentMessage>>> logFrom(std::string machineId, std::string tabId,
                                                           std::optional<int> limit);
  Future<void> pollMachine(std::string machineId, std::vector<std::string> tabIds);
  bool remember(const std::string& messageId);
  void mark(const std::string& key, PaneMessageMark mark);
  void markPanes(const AgentMessageParty& from, const std::vector<AgentMessageParty>& to);

  AgentMessagesBindings bindings_;
  bool available_ = false;
  AgentMessageTabSettings settings_;
  int64_t settingsRevision_ = 0;
  int64_t epoch_ = 0;
  int refreshing_ = 0;
  std::map<std::string, int64_t> traffic_;
  std::set<std::string> seenIds_;
  std::deque<std::string> seenOrder_;
  std::map<std::string, std::pair<PaneMessageMark, Timer>> marks_;
  std::set<std::string> polling_;
};

// While the application is in front, polls the remote tabs' messages every
// 15 s; going to the back cancels the pending poll, coming back polls at
// once. Starts once (the main screen, after its first frame); never stops.
class AgentMessagesRemoteWatch final : public Controller {
 public:
  AgentMessagesRemoteWatch(AgentMessagesController& controller, ValueNotifier<bool>& foreground,
                           std::function<std::vector<RemoteMessageTab>()> remoteTabs,
                           Duration period = std::chrono::seconds(15))
      : controller_(controller), foreground_(foreground), remoteTabs_(std::move(remoteTabs)), period_(period) {}
  void dispose() override;
  void start();
  Future<void> poll();
  bool started() const { return started_; }

 private:
  AgentMessagesController& controller_;
  ValueNotifier<bool>& foreground_;
  std::function<std::vector<RemoteMessageTab>()> remoteTabs_;
  Duration period_;
  Timer timer_;
  bool started_ = false;
  ListenerSubscription listening_;
};

}  // namespace corvane
