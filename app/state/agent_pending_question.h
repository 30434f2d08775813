// An agent's open question, one per agent, kept per machine until the daemon
// closes it.
//
//   auto q = PendingQuestion::fromPayload("a1", "machine-1", now, payload);
//   if (q && old && q->sameAs(*old)) q = q->withSince(old->since);
#pragma once

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundation/clock.h"

namespace corvane {

struct PendingQuestion {
  std::string machineId;
  std::string agentId;
  std::string requestId;
  std::string key;  // the question's key, else its text
  std::string text;
  std::vector<std::string> options;
  bool multi = false;
  WallTime since;

  // None unless `requestId` is a non-empty text and the first of
  // `questions` is an object with a non-blank question.
  static std::optional<PendingQuestion> fromPayload(const std::string& agentId, const std::string& machineId,
                                                    WallTime since, const boost::json::object& payload);
  bool sameAs(const PendingQuestion& other) const {
    return requestId == other.requestId && agentId == other.agentId;
  }
  PendingQuestion withSince(WallTime t) const {
    PendingQuestion copy = *this;
    copy.since = t;
    return copy;
  }
  bool operator==(const PendingQuestion&) const = default;
};

}  // namespace corvane
