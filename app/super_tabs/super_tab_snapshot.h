// The whole state of one Swarm as the client holds it between reads, read
// from the state map the synced parts assemble. Replaced whole on every
// read; only its machine rows are ever swapped in place.
//
//   auto snapshot = std::make_shared<const SuperTabSnapshot>(SuperTabSnapshot::fromJson(state));
//   if (auto c = snapshot->conversation(id)) ...
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/super_tabs/super_tab_conversation.h"
#include "app/super_tabs/super_tab_message.h"
#include "app/super_tabs/super_tab_person.h"

namespace corvane {

enum class SuperTabNotify { all, mentions, muted };
// "SuperTabNotify.all" and the like.
std::string superTabText(SuperTabNotify notify);

struct SuperTabLocalModels {
  std::string grid;
  bool enabled = false;
  std::optional<bool> ready;
  std::optional<std::string> error;
  static std::optional<SuperTabLocalModels> read(const boost::json::value& v);
};

struct SuperTabPromptWait {
  std::string agentId;
  std::string agentName;
  std::string conversationId;
  std::string conversationTitle;
  static std::optional<SuperTabPromptWait> read(const boost::json::object& o);
};

// A usage profile a machine row reports.
struct SuperTabUsageProfile {
  std::string engine;
  std::string id;
  std::string label;
  std::optional<int64_t> leftPercent;
  std::optional<WallTime> resetsAt;
};

// The short badge on an agent's name and the role shown in its details.
struct SuperTabRoleBadge {
  std::string badge;
  std::string role;
  bool operator==(const SuperTabRoleBadge&) const = default;
};

struct SuperTabStart {
  std::optional<std::string> error;
  std::optional<std::string> corvaneId;
};

struct SuperTabSnapshot {
  std::string id;
  std::string name;
  std::string ownerId;
  bool paused = false;
  std::optional<boost::json::object> project;
  std::vector<SuperTabPerson> people;
  std::vector<std::shared_ptr<const SuperTabAgent>> agents;
  std::vector<boost::json::object> machines;
  std::vector<std::shared_ptr<const SuperTabConversation>> conversations;
  std::vector<boost::json::object> invitations;
  std::map<std::string, SuperTabStart> starts;
  std::map<std::string, std::string> startEfforts;
  std::optional<SuperTabLocalModels> localModels;
  bool teamAccounts = true;
  std::vector<std::string> removedMachines;
  bool threadSessions = false;
  bool sessionsFromChat = false;
  bool swarmBuddy = false;
  std::optional<int64_t> buddyCap;
  bool autoJoin = false;
  int64_t mentionsWaiting = 0;
  std::optional<std::string> mentionsDigest;
  int64_t decisionsWaiting = 0;
  std::optional<std::string> decisionsDigest;
  std::vector<SuperTabPromptWait> promptsWaiting;
  std::optional<std::string> activityDigest;
  std::optional<std::string> remindersDigest;
  std::map<std::string, SuperTabNotify> chatSettings;
  std::map<std::string, int64_t> readMarks;
  std::map<std::string, std::map<std::string, int64_t>> threadMarks;
  std::vector<boost::json::object> buddyStarts;
  std::vector<SuperTabProject> projects;

  // Fails with the readers' failures and "Update Corvane to open this
  // Swarm." when `version` is not 1 (checked after every other key).
  static SuperTabSnapshot fromJson(const boost::json::object& state);

  std::shared_ptr<const SuperTabConversation> conversation(std::string_view id) const;
  std::string agentName(std::string_view agentId, std::string_view fallback = "Agent") const;
  // The name an agent shows: its display name when it has one, else its name.
  static std::string shownName(const SuperTabAgent& agent) { return agent.displayName ? *agent.displayName : agent.name; }
  std::shared_ptr<const SuperTabAgent> agent(std::string_view agentId) const;
  // The agents without a person, in order; computed once.
  const std::vector<std::shared_ptr<const SuperTabAgent>>& teamAgents() const;
  // Replaces the machine rows (`_list` of copies) and returns them.
  const std::vector<boost::json::object>& replaceMachines(const boost::json::value& rows);

  // Queries: linear scans in list order, none for unknown ids.
  const SuperTabProject* projectById(std::string_view projectId) const;
  const SuperTabProject* projectFor(std::string_view conversationId) const;
  const boost::json::object* pool(std::string_view machineId) const;
  // The machine a team-account pool row runs on, or none.
  std::optional<std::string> hostOf(const boost::json::object* row) const;
  std::string placeOf(std::string_view machineId) const;
  std::vector<const boost::json::object*> teamPoolsOf(std::string_view machineId) const;
  const boost::json::object* teamPoolOf(std::string_view machineId) const;
  const boost::json::object* subscriptionPoolOf(std::string_view machineId) const;
  // The row whose readings machine `machineId` shows to `viewerId`.
  const boost::json::object* readingPoolOf(std::string_view machineId, std::string_view viewerId) const;
  std::string coordinatorNameOf(std::string_view projectId) const;
  std::shared_ptr<const SuperTabAgent> leadOf(std::string_view projectId) const;
  bool isProjectLead(std::string_view conversationId) const;
  const SuperTabProject* leadProjectForAgent(std::string_view agentId) const;
  bool isLead(std::string_view agentId) const { return leadProjectForAgent(agentId) != nullptr; }
  std::optional<std::string> leadProtectionReason(std::string_view agentId) const;
  bool maySwitchLead(std::string_view projectId, std::string_view personId) const;
  std::vector<std::string> paneAgentIds(std::string_view conversationId) const;
  // More than one person who is not a viewer.
  bool hasTeammates() const;
  std::optional<SuperTabRoleBadge> roleOf(std::string_view agentId) const;
  std::string authorName(const SuperTabMessage& message) const;
  std::optional<std::string> usernameOf(std::string_view personId) const;
  const SuperTabStart* startOf(std::string_view startId) const;

 private:
  mutable std::optional<std::vector<std::shared_ptr<const SuperTabAgent>>> teamAgents_;
};

// The repository address a project launch sends for a git remote, or none.
// A remote carrying a user or password (other than ssh's "git") is never sent.
std::optional<std::string> superTabRepositoryUrl(const std::optional<std::string>& remote);
std::vector<SuperTabUsageProfile> superTabProfilesOf(const boost::json::object* row);
// A role name of at most 12 code points, else its first 11 and "…".
std::string superTabRoleBadge(std::string_view roleName);
// "stuck" for "blocked", else underscores as spaces.
std::string superTabWorkStatusLabel(std::string_view status);
bool superTabWorkWaits(std::string_view status);
// The part of an author name before "@", or the whole name.
std::string superTabPersonName(std::string_view name);

}  // namespace corvane
