// The Swarm paths of the fake service (/api/super-tabs/...): versioned
// parts with a counter cursor, change reads, single groups, message pages
// (thread pages and single messages too), commands with operation ids (32
// lower-case hex digits; a repeated id is answered as before; a message
// send gets the id the client derives, and its `replyTo` makes it a thread
// reply),
// the time-zone report, read marks and the Swarm list, plus failures and
// delays queued per path. Every call comes from "user-1".
//
//   FakeService service;
//   FakeSwarmService swarms(service);               // installs its routes
//   swarms.addSwarm("t1", "Team", "user-1");
//   swarms.addConversation("t1", "c1", "Plans");
//   swarms.addMessage("t1", "c1", "hello", "user-1");
//   swarms.failNext("/api/super-tabs/t1/changes", ServiceReply::error(503, "DOWN", "Later."));
//
// Thread-safe; the state lives under the service's lock.
#pragma once

#include <boost/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/fake_service/fake_service.h"

namespace corvane::fake {

class FakeSwarmService {
 public:
  explicit FakeSwarmService(FakeService& service);
  ~FakeSwarmService();
  FakeSwarmService(const FakeSwarmService&) = delete;
  FakeSwarmService& operator=(const FakeSwarmService&) = delete;

  void addSwarm(const std::string& tabId, const std::string& name, const std::string& ownerId);
  void addMember(const std::string& tabId, const json::object& person);
  void addConversation(const std::string& tabId, const std::string& id, const std::string& title);
  // Appends a message and gives its id; `thread` names the root of the
  // thread it replies in.
  std::string addMessage(const std::string& tabId, const std::string& conversationId, const std::string& text,
                         const std::string& authorId, std::optional<std::string> thread = std::nullopt);
  // Sets a conversation group aside (a dormant mark in the change reads).
  void setDormant(const std::string& tabId, const std::string& conversationId);

  // The messages of a conversation as the service holds them, oldest first.
  json::array messages(const std::string& tabId, const std::string& conversationId) const;
  // The conversation's data as the service holds it.
  json::object conversation(const std::string& tabId, const std::string& conversationId) const;
  // The member record as the service holds it.
  json::object member(const std::string& tabId, const std::string& personId) const;
  // Read marks posted per conversation.
  int64_t readMark(const std::string& tabId, const std::string& conversationId) const;
  size_t commandsApplied(const std::string& tabId) const;

  // Replies per thread page (50 unless set); pages run newest first.
  void setThreadPageSize(size_t size);

  // The next request to `path` (without the query) gets `reply` instead.
  void failNext(const std::string& path, ServiceReply reply);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace corvane::fake
