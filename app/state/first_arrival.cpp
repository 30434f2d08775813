#include "app/state/first_arrival.h"

#include <algorithm>

#include "app/core/engine_identity.h"
#include "app/logging/app_log.h"
#include "app/state/agent_creation_attempt.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

constexpr char kArrivalRetryPrefix[] = "retry:";
constexpr char kArrivalCheckPrefix[] = "check:";

bool arrivalStateStarts(const std::optional<std::string>& s, std::string_view prefix) {
  return s && s->rfind(prefix, 0) == 0;
}

constexpr char kArrivalNotConnected[] = "This computer has not connected yet. Try again when it is connected.";
constexpr char kArrivalComputerChanged[] = "The computer changed. Choose a corvane on the computer you want to use.";
constexpr char kArrivalNoAgent[] = "Choose an agent to start your first corvane.";
constexpr char kArrivalNotOpenedYet[] = "The corvane has not opened yet. Try again to check it.";
constexpr char kArrivalStepFailed[] = "Your first corvane could not be opened. Try again or choose another agent.";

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

bool FirstArrival::checkingStatus() const { return attempt_ && attempt_->submitted && !attempt_->completed; }

bool FirstArrival::canRetry() const {
  return needsRecovery() && (!arrivalStateStarts(state_, kArrivalCheckPrefix) || attempt_ != nullptr);
}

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

namespace corvane {

std::string externalEngineName(const std::string& engine) {
  if (engine == "claude") return "Claude Code";
  if (engine == "codex") return "Codex";
  return engineIdentity(engine).name;
}

struct FirstArrival::Run {
  FirstArrivalHost& host;
  std::function<bool()> stillCurrent;
  std::string startState;
  int64_t epoch = 0;
  bool opened = false;
  std::optional<std::string> tab;
  std::optional<std::string> knownAgent;
};

Future<bool> FirstArrival::run(FirstArrivalHost& host, std::function<bool()> stillCurrent) {
  if (running_) return *running_;
  if (!pending()) return Future<bool>::ready(false);
  Future<bool> started = runOnce(host, std::move(stillCurrent));
  if (!started.isComplete()) running_ = started;
  return started;
}

Future<bool> FirstArrival::retry(FirstArrivalHost& host, std::function<bool()> stillCurrent) {
  if (running_) return *running_;
  if (!canRetry()) return Future<bool>::ready(false);
  state_ = state_->substr(state_->rfind(':') + 1);
  failure_.reset();
  return run(host, std::move(stillCurrent));
}

Future<std::vector<ArrivalSession>> FirstArrival::recentSessions(FirstArrivalHost& host, std::string machineId) {
  const WallTime now = host.clock().wallNow();
  auto searching = host.searchSessions(machineId, now - std::chrono::days(30), now, std::chrono::seconds(15));
  std::optional<std::vector<ArrivalSearchHit>> hits = co_await lifetime_.guard(std::move(searching));
  co_return sessionsFromHits(hits.value_or(std::vector<ArrivalSearchHit>{}), [&host](const std::string& path) {
    return !path.empty() && host.folderExists(path);
  });
}

Future<bool> FirstArrival::runOnce(FirstArrivalHost& host, std::function<bool()> stillCurrent) {
  opening_ = true;
  Run r{host, std::move(stillCurrent), *state_, host.epoch(), false, std::nullopt, std::nullopt};
  if (attempt_ && !(attempt_->submitted && !attempt_->completed)) r.knownAgent = attempt_->agentId;
  bool result = false;
  std::exception_ptr failed;
  try {
    auto stepping = steps(r);
    result = co_await lifetime_.guard(std::move(stepping));
  } catch (const std::exception&) {
    failed = std::current_exception();
  }
  if (failed) {
    // A step that failed ends the flow when the run no longer counts.
    if (current(r)) {
      fail(r, kArrivalStepFailed);
    } else {
      dismiss();
    }
  }
  opening_ = false;
  running_.reset();
  appLog().info("onboarding", std::string("first arrival: ") + (r.opened ? "opened one corvane" : "opened nothing"));
  co_return result;
}

Future<bool> FirstArrival::steps(Run& r) {
  FirstArrivalHost& host = r.host;
  auto current = [this, &r] { return this->current(r); };
  auto otherAgentsShown = [&r, &host] {
    for (const ArrivalPane& pane : host.allPanes()) {
      // Without a known agent, panes without an agent do not count.
      if (!pane.agentId && !r.knownAgent) continue;
      if (pane.agentId != r.knownAgent) return true;
    }
    return false;
  };
  if (!current() || otherAgentsShown()) co_return endRun();
  host.measureStarted();
  std::optional<std::string> local = co_await localMachine(r);
  if (!current()) co_return endRun();
  if (!local) co_return fail(r, kArrivalNotConnected);
  if (machineId_ && *machineId_ != *local) co_return fail(r, kArrivalComputerChanged);
  if (r.knownAgent && plan_) {
    r.tab = host.activeTabId();
    co_return co_await open(r, *local);
  }

  auto reading = recentSessions(host, *local);
  auto probing = host.probeEngines(*local);
  std::vector<ArrivalSession> recent = co_await lifetime_.guard(std::move(reading));
  co_await lifetime_.guard(std::move(probing));
  if (!current() || !host.allPanes().empty()) co_return endRun();

  std::set<std::string> installed;
  std::set<std::string> signedIn;
  std::set<std::string> signedOut;
  for (const char* name : {"claude", "codex", "opencode"}) {
    std::optional<ArrivalEngine> e = host.engine(*local, name);
    if (!e) continue;
    if (e->installed) installed.insert(name);
    if (std::string_view(name) == "opencode" || !e->signedIn) continue;
    (*e->signedIn ? signedIn : signedOut).insert(name);
  }
  if (!plan_) {
    plan_ = planFirstArrival(installed, r.startState == "new", recent, signedIn, signedOut);
    if (plan_->isEmpty()) {
      plan_.reset();
      co_return fail(r, kArrivalNoAgent);
    }
  }
  machineId_ = *local;
  if (!checkingStatus()) {
    AgentCreationAttempt::Options options;
    options.holdWait = std::chrono::seconds(600);
    attempt_ = std::make_shared<AgentCreationAttempt>(options);
  }
  r.tab = host.activeTabId();
  std::optional<std::string> error;
  if (plan_->resume.empty()) {
    chosenSession_.reset();
    const std::string engine = plan_->start.front();
    chosenEngine_ = engine;
    if (!projectFolder_) {
      const std::string label = externalEngineName(engine);
      auto preparing = host.prepareProjectFolder(label, host.clock().wallNow(), kFirstArrivalTask);
      projectFolder_ = co_await lifetime_.guard(std::move(preparing));
    }
    if (!current() || !host.allPanes().empty()) co_return endRun();
    auto creating = host.createAgent(*machineId_, engine, *projectFolder_, attempt_);
    error = co_await lifetime_.guard(std::move(creating));
  } else {
    const ArrivalSession session = plan_->resume.front().front();
    chosenSession_ = session;
    auto resuming = host.resumeConversation(*machineId_, session, attempt_);
    error = co_await lifetime_.guard(std::move(resuming));
  }
  if (!current()) co_return endRun();
  if (error) co_return fail(r, *error);
  co_return co_await open(r, *machineId_);
}

bool FirstArrival::current(const Run& r) const {
  if (state_ == "done" || !r.host.signedIn() || r.host.epoch() != r.epoch) return false;
  if (r.stillCurrent && !r.stillCurrent()) return false;
  return !r.tab || r.host.activeTabId() == *r.tab;
}

Future<std::optional<std::string>> FirstArrival::localMachine(Run& r) {
  const Clock& clock = r.host.clock();
  const MonoTime start = clock.now();
  while (true) {
    if (std::optional<std::string> id = r.host.searchableLocalMachineId()) co_return id;
    // A run that no longer counts stops waiting at the next poll.
    if (clock.now() - start >= std::chrono::seconds(30) || !current(r)) co_return std::nullopt;
    co_await lifetime_.guard(delay(std::chrono::milliseconds(250)));
  }
}

Future<bool> FirstArrival::open(Run& r, const std::string& machineId) {
  FirstArrivalHost& host = r.host;
  std::optional<std::vector<ArrivalPane>> panes = r.tab ? host.tabPanes(*r.tab) : std::nullopt;
  const std::optional<std::string> agentId = attempt_ ? attempt_->agentId : std::nullopt;
  std::optional<ArrivalPane> found;
  if (panes) {
    for (const ArrivalPane& pane : *panes) {
      if (pane.machineId != machineId) continue;
      if (agentId ? pane.agentId == agentId : panes->size() == 1) {
        found = pane;
        break;
      }
    }
  }
  if (!found) co_return fail(r, kArrivalNotOpenedYet);
  if (plan_ && plan_->resume.empty()) host.showStarterTask(found->id, kFirstArrivalTask);
  host.focusPane(found->id);
  host.measureReady(machineId, found->agentId.value_or(""));
  r.opened = true;
  dismiss();
  co_return true;
}

bool FirstArrival::fail(Run& r, std::string message) {
  failure_ = std::move(message);
  state_ = std::string(checkingStatus() ? kArrivalCheckPrefix : kArrivalRetryPrefix) + r.startState;
  write(*state_);
  return false;
}

bool FirstArrival::endRun() {
  dismiss();
  return false;
}

}  // namespace corvane
