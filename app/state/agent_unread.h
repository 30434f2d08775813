// The unread marks of agents: kind, time, message and a read token per
// agent, at most 256, oldest dropped first. A read that brings back an older
// token than the mark's current one is ignored, so a stale copy on another
// surface cannot clear a newer mark.
//
//   unread.mark("machine-1", "a1", AlertKind::done, "Tests pass");
//   std::optional<std::string> token = unread.readTokenFor("machine-1", "a1");
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/state/agent_bounded_map.h"
#include "app/state/agents_neighbours.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/clock.h"

namespace corvane {

class AgentUnread final : public ChangeNotifier {
 public:
  static constexpr std::size_t kMaxMarks = 256;
  static constexpr std::size_t kMaxMessage = 600;  // characters

  // `prefix` is 24 hex digits; a fresh one from the secure random source
  // when none is given.
  explicit AgentUnread(std::optional<std::string> prefix = std::nullopt);

  static std::string keyFor(const std::string& machineId, const std::string& agentId) {
    return machineId + "/" + agentId;
  }
  void mark(const std::string& machineId, const std::string& agentId, AlertKind kind,
            std::optional<std::string> message = std::nullopt, WallTime now = WallTime{});
  void clear(const std::string& machineId, const std::string& agentId);

  std::optional<AlertKind> kindFor(const std::string& machineId, const std::string& agentId) const;
  std::optional<std::string> readTokenFor(const std::string& machineId, const std::string& agentId) const;
  std::optional<WallTime> receivedAtFor(const std::string& machineId, const std::string& agentId) const;
  std::optional<std::string> messageFor(const std::string& machineId, const std::string& agentId) const;

  struct Entry {
    std::string agentId;
    AlertKind kind;
    std::string machineId;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> newestFirst() const;
  const std::string& tokenPrefix() const { return tokenPrefix_; }

 private:
  struct Mark {
    AlertKind kind;
    std::string readToken;
    std::optional<std::string> message;
    WallTime receivedAt;
  };
  std::string nextToken();

  BoundedKeyMap<std::string, Mark> marks_{kMaxMarks};
  std::string tokenPrefix_;
  int64_t tokenCount_ = 0;
};

// `n` in lower-case base 36.
std::string base36(int64_t n);

}  // namespace corvane
