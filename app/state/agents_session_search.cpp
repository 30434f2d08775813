// Content search of one machine's sessions: asked again every 200 ms while
// the daemon is still finding its sessions, within the caller's budget, and
// answering the best hits seen so far when time or the machine runs out.
#include "app/state/agents_state.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

constexpr auto kSearchRound = std::chrono::milliseconds(200);

int64_t epochMillisOf(WallTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

bool AgentsState::machineSearchable(const std::string& machineId) const {
  auto f = facts(machineId);
  return f && f->connected && !f->needsLink && f->nodeOnline != false;
}

Future<std::optional<std::vector<SessionContentHit>>> AgentsState::searchSessions(std::string machineId,
                                                                                  std::string query,
                                                                                  std::optional<SearchRange> range,
                                                                                  Duration budget) {
  using Hits = std::optional<std::vector<SessionContentHit>>;
  if (!machineSearchable(machineId)) co_return std::nullopt;
  const Clock& clock = Loop::current().clock();
  const MonoTime start = clock.now();
  const int64_t rounds = budget / kSearchRound;
  Hits last;
  for (int64_t round = 0; round < rounds; ++round) {
    if (!machineSearchable(machineId)) co_return last;
    const Duration rest = budget - (clock.now() - start);
    if (rest < std::chrono::microseconds(1)) co_return last;
    json::object payload{{"query", query}, {"limit", 30}};
    if (range) {
      payload["from"] = epochMillisOf(range->from);
      payload["to"] = epochMillisOf(range->to);
    }
    json::object reply;
    try {
      auto opening = guard(machines_.openConn(machineId));
      std::shared_ptr<MachineConn> conn = co_await opening;
      auto asking = guard(conn->request("session_search", std::move(payload), rest));
      reply = co_await asking;
    } catch (...) {
      co_return last;
    }
    if (const auto* error = reply.if_contains("error"); error && !error->is_null()) co_return last;
    std::vector<SessionContentHit> hits = SessionContentHit::listFromReply(machineId, reply);
    const auto* ready = reply.if_contains("ready");
    const auto* discoveryError = reply.if_contains("discoveryError");
    const bool stillFinding = ready && ready->is_bool() && !ready->get_bool() &&
                              !(discoveryError && discoveryError->is_bool() && discoveryError->get_bool());
    if (stillFinding && round + 1 < rounds && budget - (clock.now() - start) >= kSearchRound) {
      auto waiting = guard(delay(kSearchRound));
      co_await waiting;
      last = std::move(hits);
      continue;
    }
    co_return hits;
  }
  co_return last;
}

}  // namespace corvane
