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
#include <vector>

#include "app/super_tabs/super_tab_conversation.h"
#include "app/super_tabs/super_tab_person.h"

namespace corvane {

enum class SuperTabNotify { all, mentions, muted };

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
  std::shared_ptr<const SuperTabAgent> agent(std::string_view agentId) const;
  // The agents without a person, in order.
  std::vector<std::shared_ptr<const SuperTabAgent>> teamAgents() const;
  // Replaces the machine rows (`_list` of copies) and returns them.
  const std::vector<boost::json::object>& replaceMachines(const boost::json::value& rows);
};

}  // namespace corvane
