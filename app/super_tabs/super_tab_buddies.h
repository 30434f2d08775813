// What an open Swarm decides about buddies (a person's own agent, for one
// project or the whole Swarm) and their sessions: which conversation is
// the signed-in person's buddy chat and which agent its buddy, whether a
// thread or the chat may start a session and why not, how sessions end,
// the buddy commands, and who may chat in a project's lead conversation.
// Everything is read from the current snapshot on each call. Owned by its
// controller; UI loop only.
//
//   auto& b = controller.buddies();
//   if (auto why = b.threadSessionBlocked()) show(*why);
//   bool opened = co_await b.openBuddyChat("proj");
#pragma once

#include <boost/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/agent.h"
#include "app/super_tabs/super_tab_conversation.h"
#include "app/super_tabs/super_tab_message.h"
#include "app/super_tabs/super_tab_person.h"
#include "ui/foundation/future.h"

namespace corvane {

class SuperTabController;

class SuperTabBuddies {
 public:
  using ConversationPtr = std::shared_ptr<const SuperTabConversation>;
  using AgentPtr = std::shared_ptr<const SuperTabAgent>;
  static constexpr Duration kSessionsRefusedFor = std::chrono::seconds(600);

  explicit SuperTabBuddies(SuperTabController& controller);
  SuperTabBuddies(const SuperTabBuddies&) = delete;
  SuperTabBuddies& operator=(const SuperTabBuddies&) = delete;

  // The person's buddy chat of the project: the default one, else the
  // first in the snapshot.
  ConversationPtr buddyChat(const std::string& projectId) const;
  AgentPtr buddy(const std::string& projectId) const;
  bool isEarlierBuddyChat(const SuperTabConversation& conversation) const;
  bool hiddenByBuddies(const SuperTabConversation& conversation) const;
  // The conversation shown when `id` is asked for.
  std::string shownFor(const std::string& id) const;
  std::optional<std::string> currentProjectId() const;
  Future<bool> openBuddyChat(std::string projectId);
  Future<bool> openCurrentBuddyChat();
  // Set by the conversation view while it shows, so that opening the
  // buddy chat also moves the view.
  std::function<Future<bool>(const std::string& projectId)> buddyChatOpener;

  ConversationPtr ownBuddyChat() const;
  ConversationPtr ownBuddyChatOf(const std::string& conversationId) const;
  std::optional<std::string> threadSessionBlocked() const;
  std::optional<std::string> sessionMachineName(const std::string& machineId) const;
  bool offersChatSessions() const;
  bool serverTakesThreadSessions() const;
  bool offersThreadSessions(const std::string& root) const;
  bool hadSession(const std::string& root) const;
  std::optional<SuperTabBuddySession> threadSession(const std::string& root) const;
  AgentPtr sessionAgent(const SuperTabBuddySession& session) const;
  Future<bool> endThreadSession(const std::string& root);
  std::optional<SuperTabMessage> threadSessionEnded(const std::string& root) const;
  void chooseSessionProject(const std::string& projectId);
  const std::string& sessionProjectId() const;

  // The newest start of the person's buddy for the project.
  std::optional<boost::json::object> buddyStart(const std::string& projectId) const;
  Future<bool> addBuddy(std::string engine, std::string machineId, std::string projectId,
                        std::optional<boost::json::object> setup = std::nullopt);
  Future<bool> switchBuddyEngine(std::string engine, std::optional<std::string> conversationId = std::nullopt);
  Future<bool> switchBuddyModel(std::optional<std::string> model);
  Future<bool> removeBuddy(std::string projectId);

  bool mayChatIn(const SuperTabConversation& conversation) const;
  // None on success, else the sentence shown.
  Future<std::optional<std::string>> setCanChat(std::string projectId, std::string personId, bool granted);

 private:
  Future<bool> sent(boost::json::object command, std::optional<std::string> operationId = std::nullopt);
  std::string generation() const;

  SuperTabController& c_;
};

// A machine's display name: without a trailing ".local" (any case) when
// longer than 6 characters; a trailing " · Team account" is kept.
std::string superTabMachineName(std::string_view name);

// The name an agent joins a Swarm under: "Agent" for an automatic name.
std::string superTabAddName(const Agent& agent);

// What adding a running agent to a Swarm needs of the application.
struct SuperTabAddAgentHost {
  std::function<Future<std::shared_ptr<SuperTabController>>(const std::string& swarmId)> open;
  // The machine's live agent of that id, none when unknown.
  std::function<std::optional<Agent>(const std::string& machineId, const std::string& agentId)> liveAgent;
  // Wakes the machine that now hosts a Swarm agent.
  std::function<Future<void>(const std::string& machineId)> wakeHost;
};

// Brings a running agent into a Swarm conversation; fails with
// SuperTabFailure AGENT_UNAVAILABLE or ADD_FAILED.
Future<void> addSuperTabAgent(SuperTabAddAgentHost host, std::string swarmId, std::string conversationId,
                              std::string machineId, std::string agentId);

}  // namespace corvane
