#include "app/state/welcome_sessions.h"

#include <algorithm>

#include "ui/foundation/async.h"

namespace corvane {

namespace {

// A machine whose search fails contributes nothing.
Future<std::optional<std::vector<SessionContentHit>>> searchQuietly(
    Future<std::optional<std::vector<SessionContentHit>>> searching) {
  try {
    co_return co_await searching;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace

SwarmDestination externalSessionDestination(const SessionContentHit& hit, const ExternalSessionRef& ref,
                                            const std::string& machineName) {
  std::string id = "session:" + hit.machineId;
  id += '\0';
  id += ref.engine + ":" + ref.sessionId;
  return SwarmDestination{std::move(id), std::nullopt, hit.machineId,
                          ref.title.empty() ? "Untitled conversation" : ref.title, hit.lastAt, machineName};
}

Future<void> WelcomeSessions::load() {
  const WallTime readAt = host_->clock().wallNow();
  const std::set<std::string> known = host_->knownAgentIds();
  std::vector<SwarmDestination> knownRows;
  for (SwarmDestination& row : host_->agentRows()) {
    if (known.count(row.id)) knownRows.push_back(std::move(row));
  }
  hasKnown_ = !known.empty();
  loading_ = true;
  publish(knownRows);
  std::vector<std::string> machines = host_->searchableMachineIds();
  std::vector<Future<std::optional<std::vector<SessionContentHit>>>> searches;
  for (const std::string& id : machines) {
    searchedMachines_.insert(id);
    searches.push_back(searchQuietly(host_->searchSessions(id, readAt - std::chrono::days(30), readAt)));
  }
  auto all = whenAll(std::move(searches));
  std::vector<std::optional<std::vector<SessionContentHit>>> found = co_await guard(std::move(all));
  std::vector<SwarmDestination> external;
  for (const auto& hits : found) {
    if (!hits) continue;
    for (const SessionContentHit& hit : *hits) {
      if (!hit.external) continue;
      const ExternalSessionRef& ref = *hit.external;
      // A session open in another tool's own application is theirs.
      if (ref.open && ref.openIn != std::optional<std::string>("terminal")) continue;
      external.push_back(externalSessionDestination(hit, ref, host_->machineName(hit.machineId)));
    }
  }
  external_ = std::move(external);
  loading_ = false;
  publish(knownRows);
}

void WelcomeSessions::publish(const std::vector<SwarmDestination>& known) {
  std::vector<SwarmDestination> rows = known;
  rows.insert(rows.end(), external_.begin(), external_.end());
  const WallTime yearZero = WallTime::min();
  std::stable_sort(rows.begin(), rows.end(), [&](const SwarmDestination& a, const SwarmDestination& b) {
    return a.lastActivityAt.value_or(yearZero) > b.lastActivityAt.value_or(yearZero);
  });
  if (rows.size() > kRows) rows.resize(kRows);
  latest_ = std::move(rows);
  notifyListeners();
}

void WelcomeSessions::appChanged() {
  if (loading_ || disposed_) return;
  for (const std::string& id : host_->searchableMachineIds()) {
    if (!searchedMachines_.count(id)) {
      load().ignore();
      return;
    }
  }
  if (!hasKnown_ && !host_->knownAgentIds().empty()) load().ignore();
}

void WelcomeSessions::dispose() {
  disposed_ = true;
  Controller::dispose();
}

}  // namespace corvane
