// A Swarm conversation with its buddy sessions, task marker and live
// cards, and the summary of one reply thread. Immutable values read from
// the Swarm state and from message pages.
//
//   SuperTabConversation c = SuperTabConversation::fromJson(object);
//   auto steps = superTabStepsOf(snapshot, c);
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundation/clock.h"

namespace corvane {

struct SuperTabSnapshot;

struct SuperTabPullRequestCard {
  std::string url;
  std::string messageId;
  bool merged = false;
};

// The live cards of a conversation.
struct SuperTabCards {
  std::optional<std::string> task;
  std::vector<SuperTabPullRequestCard> pullRequests;
  // A non-object gives empty cards; a `pullRequests` that is present and
  // not a list is a type error; entries without a text `messageId` or an
  // https pull-request `url` are skipped.
  static SuperTabCards fromJson(const boost::json::value& v);
};

struct SuperTabBuddySession {
  std::string thread;
  std::optional<std::string> agentId;
  static SuperTabBuddySession fromJson(const boost::json::object& o);
};

// Only the presence of a task; its reader checks `goal`, `changes`,
// `constraints` (texts) and `owns` (a list of texts).
struct SuperTabTask {
  static SuperTabTask fromJson(const boost::json::object& o);
};

struct SuperTabConversation {
  std::string id;
  std::string projectId;
  std::optional<std::string> kind;
  std::optional<std::string> buddyOwnerId;
  std::optional<std::string> buddyName;
  bool buddyDefault = false;
  std::vector<SuperTabBuddySession> buddySessions;
  std::optional<int64_t> number;
  std::string title;
  std::optional<std::string> leadId;
  std::vector<std::string> agentIds;
  bool archived = false;
  bool dormant = false;
  // None means every member; an empty list means nobody.
  std::optional<std::vector<std::string>> audience;
  std::vector<boost::json::object> checks;
  std::vector<std::string> pullRequestUrls;
  SuperTabCards cards;
  std::optional<std::string> reviewOf;
  std::optional<std::string> step;
  std::string brief;
  std::optional<SuperTabTask> task;
  std::optional<std::string> requesterId;
  std::optional<std::vector<std::string>> releasing;
  std::optional<WallTime> shippedAt;
  std::optional<std::string> priority;
  int64_t lastMessageSequence = 0;
  std::optional<int64_t> lastMainSequence;
  int64_t lastPersonSequence = 0;
  int64_t reactionSeq = 0;
  std::optional<boost::json::object> assignment;
  std::optional<boost::json::object> liveness;
  std::optional<boost::json::object> leadAction;

  static SuperTabConversation fromJson(const boost::json::object& o);
  bool isBuddyChat() const { return kind == "buddy" || kind == "swarm-buddy"; }
  bool isAgentChat() const { return kind == "agent-chat"; }
  bool isSwarmBuddyChat() const { return kind == "swarm-buddy"; }
  // "#<number> <title>", or the title alone without a number.
  std::string label() const;
  // The first buddy session serving thread `threadId`.
  const SuperTabBuddySession* sessionFor(std::string_view threadId) const;
};

struct SuperTabThread {
  std::string id;
  std::optional<std::string> ask;
  int64_t replies = 0;
  int64_t lastSequence = 0;
  std::optional<WallTime> lastAt;
  std::vector<boost::json::object> authors;
  std::vector<std::string> people;

  static SuperTabThread fromJson(const boost::json::object& o);
  // "✋ Proposal" for a proposal.
  std::optional<std::string> askTag() const;
};

// The step conversations of task `task`, in step order.
std::vector<SuperTabConversation> superTabStepsOf(const SuperTabSnapshot& snapshot,
                                                  const SuperTabConversation& task);

}  // namespace corvane
