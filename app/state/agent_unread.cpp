#include "app/state/agent_unread.h"

#include "app/core/text_units.h"
#include "app/state/agent_creation_attempt.h"

namespace corvane {


std::string base36(int64_t n) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (n == 0) return "0";
  std::string out;
  for (uint64_t v = static_cast<uint64_t>(n); v > 0; v /= 36) out.insert(out.begin(), kDigits[v % 36]);
  return out;
}

AgentUnread::AgentUnread(std::optional<std::string> prefix)
    : tokenPrefix_(prefix ? std::move(*prefix) : secureRandomHex(12)) {}

std::string AgentUnread::nextToken() { return tokenPrefix_ + "-" + base36(++tokenCount_); }

void AgentUnread::mark(const std::string& machineId, const std::string& agentId, AlertKind kind,
                       std::optional<std::string> message, WallTime now) {
  Mark m{.kind = kind, .readToken = nextToken(), .message = std::nullopt, .receivedAt = now};
  if (message && !trimWhiteSpace(*message).empty()) m.message = std::string(cutUtf16(*message, kMaxMessage));
  marks_.put(keyFor(machineId, agentId), std::move(m));
  notifyListeners();
}

void AgentUnread::clear(const std::string& machineId, const std::string& agentId) {
  if (marks_.erase(keyFor(machineId, agentId))) notifyListeners();
}

std::optional<AlertKind> AgentUnread::kindFor(const std::string& machineId, const std::string& agentId) const {
  const Mark* m = marks_.find(keyFor(machineId, agentId));
  return m ? std::optional(m->kind) : std::nullopt;
}

std::optional<std::string> AgentUnread::readTokenFor(const std::string& machineId, const std::string& agentId) const {
  const Mark* m = marks_.find(keyFor(machineId, agentId));
  return m ? std::optional(m->readToken) : std::nullopt;
}

std::optional<WallTime> AgentUnread::receivedAtFor(const std::string& machineId, const std::string& agentId) const {
  const Mark* m = marks_.find(keyFor(machineId, agentId));
  return m ? std::optional(m->receivedAt) : std::nullopt;
}

std::optional<std::string> AgentUnread::messageFor(const std::string& machineId, const std::string& agentId) const {
  const Mark* m = marks_.find(keyFor(machineId, agentId));
  return m ? m->message : std::nullopt;
}

std::vector<AgentUnread::Entry> AgentUnread::newestFirst() const {
  std::vector<Entry> out;
  for (auto it = marks_.entries().rbegin(); it != marks_.entries().rend(); ++it) {
    const std::string& key = it->first;
    auto slash = key.find('/');
    if (slash == std::string::npos || slash == 0) continue;
    out.push_back({key.substr(slash + 1), it->second.kind, key.substr(0, slash)});
  }
  return out;
}

}  // namespace corvane
