#include "app/state/session_activity.h"

#include "app/ws/ws_frame.h"
#include "ui/foundation/loop.h"

namespace corvane {

namespace json = boost::json;

namespace {

bool sameEntry(const SessionActivityEntry& a, const SessionActivityEntry& b) {
  return a.at == b.at && a.status == b.status;
}

bool sameEntries(const std::map<std::string, SessionActivityEntry>& a,
                 const std::map<std::string, SessionActivityEntry>& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first || !sameEntry(ia->second, ib->second)) return false;
  }
  return true;
}

}  // namespace

Future<std::optional<json::object>> readSessionTailReply(AgentsMachines& machines, std::string machineId,
                                                         std::string sessionId, std::optional<int64_t> maxChars,
                                                         std::optional<int64_t> beforeTurn) {
  std::optional<AgentMachineFacts> f = machines.facts(machineId);
  if (!f || !f->connected || f->needsLink || f->nodeOnline == false) co_return std::nullopt;
  json::object payload{{"sessionId", sessionId}};
  if (beforeTurn) payload["beforeTurn"] = *beforeTurn;
  if (maxChars) payload["maxChars"] = *maxChars;
  try {
    auto opening = machines.openConn(machineId);
    std::shared_ptr<MachineConn> conn = co_await opening;
    auto asking = conn->request("session_tail", std::move(payload), std::chrono::seconds(4));
    json::object reply = co_await asking;
    co_return reply;
  } catch (const WsRequestFailure& refusal) {
    json::object answer = refusal.payload();
    answer["error"] = refusal.error();
    co_return answer;
  } catch (...) {
    co_return std::nullopt;
  }
}

SessionActivityController::SessionActivityController(AgentsMachines& machines, Listenable& app, ActivityOf activityOf,
                                                     Listenable* unread, TailReader readTail)
    : machines_(machines), activityOf_(std::move(activityOf)), readTail_(std::move(readTail)) {
  if (!readTail_) {
    readTail_ = [this](const std::string& machineId, const std::string& sessionId) {
      return readSessionTailReply(machines_, machineId, sessionId, kTailChars);
    };
  }
  appListener_ = listen(app, [this] { appChanged(); });
  if (unread) unreadListener_ = listen(*unread, [this] { appChanged(); });
}

bool SessionActivityController::machineConnected(const std::string& machineId) const {
  std::optional<AgentMachineFacts> f = machines_.facts(machineId);
  return f && f->nodeOnline != false && f->connected;
}

SessionActivityEntry SessionActivityController::read(const SessionDestination& row) const {
  SessionActivityEntry entry;
  if (!row.external) {
    std::shared_ptr<AgentMachineState> state = machines_.agentState(row.machineId);
    const Agent* agent = state && !row.agentId.empty() ? state->agent(row.agentId) : nullptr;
    entry.at = agent && agent->updatedAt ? agent->updatedAt : row.lastActivityAt;
    if (!row.machineId.empty() && !row.agentId.empty() && activityOf_) {
      entry.status = activityOf_(row.machineId, row.agentId);
    }
    return entry;
  }
  auto cached = cache_.find(row.id);
  if (cached != cache_.end()) {
    entry = cached->second;
  } else {
    entry.at = row.lastActivityAt;
    if (row.external->open) entry.status = CorvaneActivity::unknown;
  }
  if (!machineConnected(row.machineId)) entry.status = CorvaneActivity::offline;
  return entry;
}

std::optional<SessionActivityEntry> SessionActivityController::published(const std::string& id) const {
  auto it = statuses_.find(id);
  return it == statuses_.end() ? std::nullopt : std::optional(it->second);
}

void SessionActivityController::watch(const std::vector<SessionDestination>& rows) {
  if (lifetime().ended()) return;
  std::map<std::string, SessionDestination> next;
  for (const SessionDestination& row : rows) next[row.id] = row;
  bool changed = next.size() != watched_.size();
  for (auto a = next.begin(), b = watched_.begin(); !changed && a != next.end(); ++a, ++b) changed = a->first != b->first;
  watched_ = std::move(next);
  statuses_.clear();
  for (const auto& [id, row] : watched_) statuses_[id] = read(row);
  if (!changed) return;
  ++generation_;
  for (auto it = cache_.begin(); it != cache_.end();) {
    it = watched_.contains(it->first) ? std::next(it) : cache_.erase(it);
  }
  notIndexed_.clear();
  poll();
}

void SessionActivityController::setSeen(bool seen) {
  if (seen == seen_ || lifetime().ended()) return;
  seen_ = seen;
  timer_.cancel();
  if (seen_) poll();
}

void SessionActivityController::poll() {
  timer_.cancel();
  bool external = false;
  for (const auto& [id, row] : watched_) external = external || row.external.has_value();
  if (!seen_ || !external) return;
  timer_ = startPeriodic(kPoll, [this](int64_t) { refresh().ignore(); });
  schedule();
}

void SessionActivityController::schedule() {
  if (refreshQueued_ || lifetime().ended()) return;
  refreshQueued_ = true;
  Loop::current().microtask(guard([this] {
    refreshQueued_ = false;
    if (seen_) refresh().ignore();
  }));
}

Future<void> SessionActivityController::refresh() {
  if (refreshing_ || lifetime().ended()) co_return;
  refreshing_ = true;
  const int64_t generation = generation_;
  std::vector<Future<void>> reads;
  for (const auto& [id, row] : watched_) {
    if (row.external && !notIndexed_.contains(id)) reads.push_back(readExternal(row, generation));
  }
  std::exception_ptr failure;
  for (Future<void>& r : reads) {
    try {
      auto reading = guard(std::move(r));
      co_await reading;
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  refreshing_ = false;
  if (failure) std::rethrow_exception(failure);
  if (generation == generation_) {
    appChanged();
  } else {
    schedule();
  }
}

Future<void> SessionActivityController::readExternal(SessionDestination row, int64_t generation) {
  auto reading = guard(readTail_(row.machineId, row.external->sessionId));
  std::optional<json::object> answer = co_await reading;
  if (generation != generation_) co_return;
  SessionActivityEntry entry;
  entry.at = read(row).at;
  if (!answer) {
    entry.status = CorvaneActivity::unknown;
  } else if (const json::value* error = answer->if_contains("error")) {
    if (*error == json::value("NOT_INDEXED")) {
      notIndexed_.insert(row.id);
    } else {
      entry.status = CorvaneActivity::unknown;
    }
  } else {
    if (const json::value* at = answer->if_contains("lastAt"); at && (at->is_int64() || at->is_uint64())) {
      entry.at = WallTime(std::chrono::milliseconds(at->to_number<int64_t>()));
    }
    const json::value* external = answer->if_contains("external");
    if (external && external->is_object() && external->get_object().if_contains("open") &&
        external->get_object().at("open") == json::value(true)) {
      const json::value* working = external->get_object().if_contains("working");
      if (working && *working == json::value(true)) {
        entry.status = CorvaneActivity::working;
      } else if (working && *working == json::value(false)) {
        entry.status = CorvaneActivity::idle;
      } else {
        entry.status = CorvaneActivity::unknown;
      }
    }
  }
  cache_[row.id] = entry;
}

void SessionActivityController::appChanged() {
  if (lifetime().ended()) return;
  std::map<std::string, SessionActivityEntry> next;
  for (const auto& [id, row] : watched_) next[id] = read(row);
  if (sameEntries(next, statuses_)) return;
  statuses_ = std::move(next);
  notifyListeners();
}

}  // namespace corvane
