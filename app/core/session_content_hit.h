// One hit of a daemon's content search of its sessions ("session_search"),
// read with fixed caps so a faulty daemon cannot flood the screens.
//
//   std::vector<SessionContentHit> hits = SessionContentHit::listFromReply("machine-1", reply);
//   for (const auto& hit : hits) show(hit.plainSnippet());
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundation/clock.h"

namespace corvane {

// A session of another agent tool found on a machine.
struct ExternalSessionRef {
  std::string sessionId = {};
  bool open = false;  // the tool's session is still open
  std::string engine = {};
  std::string cwd = {};  // absolute, beginning with "/"
  std::string title = {};
  std::string origin = "terminal";     // "claude-app", "codex-app", "editor", "app", "terminal"
  std::optional<std::string> openIn = {};  // "terminal", "app", "corvane" or "maybe"
  bool operator==(const ExternalSessionRef&) const = default;
};

struct SessionContentHit {
  static constexpr std::size_t kMaxHits = 100;
  static constexpr std::size_t kMaxSnippet = 600;  // UTF-16 units

  std::string machineId;
  std::string agentId;  // empty for another tool's session
  std::string sessionId;
  std::optional<ExternalSessionRef> external;
  std::optional<WallTime> lastAt;
  std::string field = "ask";  // "ask", "answer", "tools" or "name"
  // 0x02 opens a matched stretch, 0x03 closes it.
  std::string snippet;
  bool together = false;
  int64_t order = 0;  // position in the machine's reply
  int64_t turn = 0;
  std::optional<WallTime> at;

  // Empty for a reply with an error or without a hit list; at most 100.
  static std::vector<SessionContentHit> listFromReply(const std::string& machineId, const boost::json::object& reply);
  static std::optional<SessionContentHit> fromJson(const std::string& machineId, const boost::json::value& entry,
                                                   int64_t order);
  std::string plainSnippet() const;
  bool operator==(const SessionContentHit&) const = default;
};

}  // namespace corvane
