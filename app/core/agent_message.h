// One message that an agent of a desk tab sent to others, as a machine's
// daemon logs it: sender, recipients, text and the delivery state per
// recipient. Copies of one message from several machines merge into one.
//
//   std::optional<AgentMessage> m = AgentMessage::fromJson(entry);   // none when it cannot be shown
//   base.merge(*other);                                            // keeps the furthest state per recipient
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundation/clock.h"

namespace corvane {

// A machine id and an agent id joined by NUL: the key of per-agent maps.
std::string agentMessageKey(const std::string& machineId, const std::string& agentId);

struct AgentMessageParty {
  std::string machineId;
  std::string agentId;
  std::string name;  // as the daemon knows it; may be empty

  std::string key() const { return agentMessageKey(machineId, agentId); }
  // None unless an object with non-empty `machineId` and `agentId`.
  static std::optional<AgentMessageParty> fromJson(const boost::json::value& json);
  bool operator==(const AgentMessageParty&) const = default;
};

enum class AgentMessageState { queued, delivered, failed };

struct AgentMessageStatus {
  std::string machineId;
  std::string agentId;
  AgentMessageState state = AgentMessageState::queued;
  std::optional<std::string> reason;  // none unless a non-empty text
  int64_t at = 0;                     // as the daemon sent it; only compared

  std::string key() const { return agentMessageKey(machineId, agentId); }
  static std::optional<AgentMessageStatus> fromJson(const boost::json::value& json);
  bool operator==(const AgentMessageStatus&) const = default;
};

struct AgentMessage {
  std::string id;
  std::string tabId;
  std::string text;
  WallTime at;
  AgentMessageParty from;
  std::vector<AgentMessageParty> to;  // never empty
  std::vector<AgentMessageStatus> statuses;

  // None without `id`, `tabId`, `text`, a valid sender, one valid recipient
  // and a numeric `at` (milliseconds since the epoch, within ±100 years).
  static std::optional<AgentMessage> fromJson(const boost::json::value& json);
  // The first line that is not blank, trimmed; empty when none.
  std::string firstLine() const;
  const AgentMessageStatus* statusOf(const AgentMessageParty& party) const;
  // This copy with another copy's statuses folded in: a delivered or failed
  // state wins over queued, an equal one when it is later. A sender without
  // a name takes the other copy's sender.
  AgentMessage merge(const AgentMessage& other) const;
  bool operator==(const AgentMessage&) const = default;
};

}  // namespace corvane
