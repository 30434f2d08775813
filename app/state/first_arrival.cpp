#include "app/state/first_arrival.h"

#include <algorithm>

namespace corvane {

namespace {

constexpr char kArrivalRetryPrefix[] = "retry:";
constexpr char kArrivalCheckPrefix[] = "check:";

bool arrivalStateStarts(const std::optional<std::string>& s, std::string_view prefix) {
  return s && s->rfind(prefix, 0) == 0;
}

bool arrivalEngineUsable(const std::string& engine, const std::set<std::string>& installed, const std::set<std::string>& signedOut) {
  return installed.count(engine) && !signedOut.count(engine);
}

}  // namespace

FirstArrivalPlan planFirstArrival(const std::set<std::string>& installed, bool stateIsNew,
                                  const std::vector<ArrivalSession>& recent, const std::set<std::string>& signedIn,
                                  const std::set<std::string>& signedOut) {
  FirstArrivalPlan plan;
  std::vector<ArrivalSession> resumable;
  for (const ArrivalSession& s : recent)
    if (arrivalEngineUsable(s.engine, installed, signedOut)) resumable.push_back(s);
  std::stable_sort(resumable.begin(), resumable.end(),
                   [](const ArrivalSession& a, const ArrivalSession& b) { return a.at > b.at; });
  if (!resumable.empty()) {
    plan.resume.push_back({resumable.front()});
    return plan;
  }
  std::vector<std::string> candidates;
  for (const char* engine : {"claude", "codex"})
    if (arrivalEngineUsable(engine, installed, signedOut)) candidates.emplace_back(engine);
  if (!candidates.empty()) {
    auto in = std::find_if(candidates.begin(), candidates.end(), [&](const std::string& e) { return signedIn.count(e); });
    plan.start.push_back(in != candidates.end() ? *in : candidates.front());
    return plan;
  }
  const bool anySignedOut = std::any_of(signedOut.begin(), signedOut.end(),
                                        [&](const std::string& e) { return installed.count(e) != 0; });
  if (stateIsNew || installed.count("opencode") || anySignedOut) plan.start.emplace_back("opencode");
  return plan;
}

std::vector<ArrivalSession> sessionsFromHits(const std::vector<ArrivalSearchHit>& hits,
                                             const std::function<bool(const std::string&)>& folderAccepted) {
  std::vector<ArrivalSession> out;
  std::set<std::string> seen;
  for (const ArrivalSearchHit& hit : hits) {
    const std::optional<WallTime> at = hit.lastAt ? hit.lastAt : hit.at;
    if (!hit.external || !at || hit.external->open) continue;
    const std::string& engine = hit.external->engine;
    if (engine != "claude" && engine != "codex") continue;
    if (!seen.insert(engine + ":" + hit.external->sessionId).second) continue;
    bool accepted = false;
    try {
      accepted = folderAccepted && folderAccepted(hit.cwd);
    } catch (const std::exception&) {
    }
    if (!accepted) continue;
    out.push_back({engine, hit.external->sessionId, hit.cwd, hit.title, *at});
  }
  std::stable_sort(out.begin(), out.end(), [](const ArrivalSession& a, const ArrivalSession& b) { return a.at > b.at; });
  return out;
}

Future<void> FirstArrival::begin(bool downloads) {
  if (!loading_) loading_ = decide(downloads);
  return *loading_;
}

Future<void> FirstArrival::decide(bool downloads) {
  std::optional<std::string> stored = co_await lifetime_.guard(read());
  if (stored && (*stored == "done" || stored->find(':') != std::string::npos)) {
    state_ = stored;
    co_return;
  }
  state_ = downloads ? "new" : "agents";
  write(*state_);
}

Future<void> FirstArrival::restore() {
  if (loading_) {
    co_await lifetime_.guard(*loading_);
    co_return;
  }
  state_ = co_await lifetime_.guard(read());
}

bool FirstArrival::pending() const { return !opening_ && (state_ == "new" || state_ == "agents"); }

bool FirstArrival::needsRecovery() const {
  return !opening_ && (arrivalStateStarts(state_, kArrivalRetryPrefix) || arrivalStateStarts(state_, kArrivalCheckPrefix));
}

bool FirstArrival::canRetry() const { return needsRecovery() && !arrivalStateStarts(state_, kArrivalCheckPrefix); }

std::optional<std::string> FirstArrival::error() const {
  if (!needsRecovery()) return std::nullopt;
  if (failure_) return failure_;
  if (canRetry()) return "Your first corvane could not be opened. Try again or start a new corvane.";
  return "The earlier start is not confirmed. Open corvanes to check whether it is running.";
}

void FirstArrival::dismiss() {
  state_ = "done";
  failure_.reset();
  write("done");
}

Future<std::optional<std::string>> FirstArrival::read() {
  try {
    co_return co_await store_.read(kFirstArrivalKey);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

void FirstArrival::write(std::string value) {
  [](LocalKeyValueStore& store, std::string v) -> Future<void> {
    try {
      co_await store.write(kFirstArrivalKey, std::move(v));
    } catch (const std::exception&) {
    }
  }(store_, std::move(value)).ignore();
}

}  // namespace corvane
