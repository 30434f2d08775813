// Which machines are reachable and how they recover by themselves: node
// status, the texts given to a machine's terminal sessions, the offline
// retries (5 s for this computer, 5/10/20/30 s for another machine with a
// session open), the background reread loop with its 300 s safety net, and
// their pause while the application is hidden.
#include <algorithm>

#include "app/logging/app_log.h"
#include "app/state/agents_state.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"

namespace corvane {

namespace {

constexpr Duration kRemotePollDelays[] = {5s, 10s, 20s, 30s};
constexpr Duration kLocalPollPeriod = 5s;
constexpr Duration kSafetyNetPeriod = 300s;
constexpr Duration kWakeFollowPeriod = 5s;
constexpr Duration kWakeFollowLimit = 60s;
// Back within this, held launches are watched again; later, lists are read.
constexpr Duration kShortAbsence = 60s;

}  // namespace

void MachinesState::applyNodeStatus(MachineStateRef state, bool online, const std::string& source) {
  const std::string id = state->machine.machineId;
  const std::optional<bool> previous = state->nodeOnline;
  state->nodeOnline = online;
  if (state->isThisComputer && previous != online) {
    logLocalMachine(*state, std::string(online ? "online (" : "offline (") + source + ")");
  }
  if (online) {
    stopOfflineRetry(id);
    if (!state->local() && pool_) {
      if (auto c = pool_->current(id)) c->wake("online");
    }
    if (previous == std::optional<bool>(false)) markSessionsUnreachable(*state, kReconnected);
    if (state->pendingAgentId && deps_.hooks.recoverPendingAgent) {
      deps_.hooks.recoverPendingAgent(*state);
    } else if (!state->pendingAgentId && deps_.hooks.panesNeedAttach && deps_.hooks.panesNeedAttach(id)) {
      loadMachineData(state, true).ignore();
    }
  } else {
    if (previous != std::optional<bool>(false)) resetMachineDiscovery(*state);
    markSessionsUnreachable(*state, state->local() ? kLocalOffline : kRemoteOffline);
    startOfflineRetry(*state);
  }
  notify();
}

void MachinesState::applyInventoryNodeStatus(MachineStateRef state, bool online) {
  // A listing never overrides a connection that is ready.
  if (!online && state->nodeOnline == std::optional<bool>(true) && state->selectedConnectionReady()) return;
  applyNodeStatus(std::move(state), online, "machine inventory");
}

void MachinesState::markSessionsUnreachable(MachineState& state, const std::string& message) {
  if (!deps_.hooks.paneSessions) return;
  for (const MachinePaneSession& session : deps_.hooks.paneSessions(state.machine.machineId)) {
    if (!state.paneAgentId) state.paneAgentId = session.agentId;
    if (!session.takenOver && !state.pendingAgentId) state.pendingAgentId = session.agentId;
    if (session.errorCode == std::optional<std::string>("TERMINAL_DISCONNECTED") &&
        session.errorMessage == std::optional<std::string>(message)) {
      continue;
    }
    if (session.transportLost) session.transportLost(message);
  }
}

void MachinesState::startOfflineRetry(MachineState& state) {
  const std::string id = state.machine.machineId;
  if (state.nodeOnline != std::optional<bool>(false) || (!state.local() && !state.pendingAgentId)) {
    stopOfflineRetry(id);
    return;
  }
  if (offlineRetries_.count(id)) return;
  if (state.local()) {
    // Runs also while the application is hidden.
    offlineRetries_[id] = MachineTimer{lifetime_.startPeriodic(kLocalPollPeriod, [this, id](int64_t) {
                                         pollOfflineMachine(id).ignore();
                                       }),
                                       ++nextTimerId_};
    return;
  }
  scheduleRemoteOfflinePoll(id, 0);
}

void MachinesState::stopOfflineRetry(const std::string& machineId) {
  offlineRetries_.erase(machineId);
  parkedOfflinePolls_.erase(machineId);
}

void MachinesState::stopAllOfflineRetries() {
  offlineRetries_.clear();
  slowLoadRetries_.clear();
  parkedOfflinePolls_.clear();
  offlinePollsRunning_.clear();
  for (const MachineStateRef& s : machines_) {
    if (deps_.hooks.forgetPendingAgentRecovery) deps_.hooks.forgetPendingAgentRecovery(*s);
  }
}

void MachinesState::scheduleRemoteOfflinePoll(const std::string& machineId, int attempt) {
  const Duration wait = kRemotePollDelays[std::min(attempt, 3)];
  const uint64_t timerId = ++nextTimerId_;
  offlineRetries_[machineId] = MachineTimer{lifetime_.startTimer(wait, [this, machineId, attempt, timerId] {
                                              auto registered = [this, machineId, timerId] {
                                                auto it = offlineRetries_.find(machineId);
                                                return it != offlineRetries_.end() && it->second.id == timerId;
                                              };
                                              if (!active()) {
                                                if (registered()) {
                                                  offlineRetries_.erase(machineId);
                                                  parkedOfflinePolls_.insert(machineId);
                                                }
                                                return;
                                              }
                                              Future<void> poll = pollOfflineMachine(machineId);
                                              poll.onComplete(lifetime_.guard([this, machineId, attempt, registered] {
                                                if (registered()) scheduleRemoteOfflinePoll(machineId, attempt + 1);
                                              }));
                                            }),
                                            timerId};
}

Future<void> MachinesState::pollOfflineMachine(std::string machineId) {
  MachineStateRef s = stateOf(machineId);
  if (!s || s->nodeOnline != std::optional<bool>(false) || !(s->local() || s->pendingAgentId)) co_return;
  if (!offlinePollsRunning_.insert(machineId).second) co_return;
  std::exception_ptr failure;
  try {
    auto polling = s->local() ? pollLocalMachine(s) : pollRemoteMachine(s);
    co_await lifetime_.guard(std::move(polling));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) appLog().debug("machines", "offline node retry failed: " + machineId + ": " + describeApiError(failure));
  offlinePollsRunning_.erase(machineId);
}

Future<void> MachinesState::pollRemoteMachine(MachineStateRef state) {
  const int64_t gen = epoch();
  auto fetching = fetchMachines();
  MachineInventory listing = co_await lifetime_.guard(std::move(fetching));
  if (!machineWorkCurrent(*state, gen)) co_return;
  for (const Machine& m : listing.machines) {
    if (m.machineId != state->machine.machineId) continue;
    const std::optional<bool> online = reportedOnline(m);
    if (!online) break;
    state->machine = m;
    applyInventoryNodeStatus(state, *online);
    break;
  }
}

Future<void> MachinesState::pollLocalMachine(MachineStateRef state) {
  const int64_t gen = epoch();
  if (healLocalMachine(state, "offline poll, socket live")) {
    lastLocalPollMiss_.reset();
    co_return;
  }
  if (!deps_.daemon) co_return;
  auto reading = deps_.daemon->computerId();
  const std::optional<std::string> read = co_await lifetime_.guard(std::move(reading));
  const std::optional<std::string> id = normalizeComputerId(read);
  if (!machineWorkCurrent(*state, gen)) co_return;
  if (!id || id != normalizeComputerId(state->machine.computerId)) {
    noteLocalPollMiss(*state, "computer id does not match");
    co_return;
  }
  auto probing = deps_.daemon->probe(id);
  LocalCliProbe probe = co_await lifetime_.guard(std::move(probing));
  if (!machineWorkCurrent(*state, gen)) co_return;
  if (probe.state != LocalCliProbeState::ready || !probe.endpoint ||
      normalizeComputerId(probe.endpoint->computerId) != id) {
    noteLocalPollMiss(*state, "daemon probe found nothing");
    co_return;
  }
  lastLocalPollMiss_.reset();
  logLocalMachine(*state, "online (offline poll found the daemon)");
  state->localEndpoint = probe.endpoint;
  if (!localEndpoint_) localEndpoint_ = probe.endpoint;
  state->isThisComputer = true;
  state->nodeOnline = true;
  connectMachine(*state);
  auto loading = loadMachineData(state, true);
  co_await lifetime_.guard(std::move(loading));
  if (machineWorkCurrent(*state, gen) && state->pendingAgentId && deps_.hooks.recoverPendingAgent) {
    deps_.hooks.recoverPendingAgent(*state);
  }
}

Future<void> MachinesState::rereadMachinesInBackground(bool force) {
  if (!authenticated()) co_return;
  if (force && deafWatch_) deafWatch_->reset();
  if (backgroundRereadRunning_) {
    if (force) backgroundRereadAgain_ = true;
    co_return;
  }
  if (!force && machineRetry_) co_return;
  const int64_t gen = epoch();
  backgroundRereadRunning_ = true;
  bool firstPass = true;
  while ((firstPass || backgroundRereadAgain_) && authenticated() && gen == epoch()) {
    if (machineRetry_) {
      Future<void> retry = *machineRetry_;
      try {
        co_await lifetime_.guard(std::move(retry));
      } catch (...) {
      }
      continue;
    }
    firstPass = false;
    backgroundRereadAgain_ = false;
    std::exception_ptr failure;
    try {
      auto refreshing = refreshMachineList();
      co_await lifetime_.guard(std::move(refreshing));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (gen == epoch()) {
        reportMachineLoadError(failure, true);
        notify();
      }
      break;
    }
  }
  // Also after a sign-in change, so that the next account's rereads run.
  backgroundRereadRunning_ = false;
}

void MachinesState::startBackgroundRereads() {
  if (!deps_.viewer && !signedInWithAccount()) return;
  for (const MachineStateRef& s : machines_) {
    if (s->status == ConnectionStatus::connected && deps_.hooks.startAgentSyncTimer) {
      deps_.hooks.startAgentSyncTimer(s->machine.machineId);
    }
  }
  armMachineListSafetyNet();
}

void MachinesState::armMachineListSafetyNet() {
  if (!deps_.viewer && !signedInWithAccount()) return;
  if (!active() || safetyNet_.isActive()) return;
  safetyNet_ = lifetime_.startPeriodic(kSafetyNetPeriod, [this](int64_t) {
    if (!deps_.viewer && !signedInWithAccount()) {
      safetyNet_.cancel();
      return;
    }
    machineListSafetyNetTick();
  });
}

void MachinesState::machineListSafetyNetTick() {
  if (!authenticated()) return;
  rereadMachinesInBackground(false).ignore();
}

void MachinesState::pauseBackgroundRereads() {
  backgroundPausedAt_ = clock().now();
  for (const MachineStateRef& s : machines_) {
    if (deps_.hooks.stopAgentSyncTimer) deps_.hooks.stopAgentSyncTimer(s->machine.machineId);
  }
  safetyNet_.cancel();
}

void MachinesState::resumeBackgroundRereads() {
  const Duration away = backgroundPausedAt_ ? clock().now() - *backgroundPausedAt_ : Duration::zero();
  backgroundPausedAt_.reset();
  if (!deps_.viewer && !signedInWithAccount()) return;
  if (!authenticated()) return;
  for (const MachineStateRef& s : machines_) {
    if (s->status != ConnectionStatus::connected) continue;
    const std::string& id = s->machine.machineId;
    if (deps_.hooks.startAgentSyncTimer) deps_.hooks.startAgentSyncTimer(id);
    if (!agents_) continue;
    if (away < kShortAbsence) {
      agents_->watchHeldLaunches(id);
    } else {
      agents_->syncAgentsIfChanged(id).ignore();
    }
  }
  armMachineListSafetyNet();
  if (away >= kSafetyNetPeriod) machineListSafetyNetTick();
  if (parkedRecovery_) {
    const int64_t gen = *parkedRecovery_;
    parkedRecovery_.reset();
    scheduleMachineRecovery(gen);
  }
  const std::set<std::string> parked = std::move(parkedOfflinePolls_);
  parkedOfflinePolls_.clear();
  for (const std::string& id : parked) {
    if (MachineStateRef s = stateOf(id)) startOfflineRetry(*s);
  }
}

void MachinesState::followWake(const std::string& machineId, std::function<bool()> waking,
                               std::function<void()> refresh) {
  wakeFollowers_.erase(machineId);
  if (!waking || !waking()) return;
  const uint64_t timerId = ++nextTimerId_;
  auto elapsed = std::make_shared<Duration>(0s);
  wakeFollowers_[machineId] = MachineTimer{
      lifetime_.startPeriodic(kWakeFollowPeriod,
                              [this, machineId, timerId, elapsed, waking = std::move(waking),
                               refresh = std::move(refresh)](int64_t) {
                                *elapsed += kWakeFollowPeriod;
                                if (waking() && *elapsed <= kWakeFollowLimit) {
                                  if (active() && refresh) refresh();
                                  return;
                                }
                                auto it = wakeFollowers_.find(machineId);
                                if (it != wakeFollowers_.end() && it->second.id == timerId) wakeFollowers_.erase(it);
                              }),
      timerId};
}

bool MachinesState::viewerIsDeaf() const {
  if (!deps_.viewer) return false;
  return std::none_of(machines_.begin(), machines_.end(), [](const MachineStateRef& s) {
    return !s->machine.shared && s->status == ConnectionStatus::connected;
  });
}

bool MachinesState::deafReadWanted() const {
  return app_ && active() && viewerIsDeaf() && !recoveryTimer_.isActive() && !machineRetry_;
}

Future<void> MachinesState::rereadMachinesWhileDeaf() {
  if (!app_ || !authenticated() || !viewerIsDeaf()) return readyVoid();
  return rereadMachinesInBackground(false);
}

MachineListWatch& MachinesState::deafMachineListWatch() {
  if (!deafWatch_) {
    deafWatch_ = std::make_unique<MachineListWatch>(MachineListWatch::Calls{
        .wanted = [this] { return deafReadWanted(); },
        .read = [this] { return rereadMachinesWhileDeaf(); },
        .delays =
            [this] {
              if (waitsForFirstComputer()) return std::vector<Duration>{4s, 8s, 10s};
              if (!asleepComputers().empty()) return std::vector<Duration>{4s, 8s, 15s, 30s};
              return std::vector<Duration>{20s};
            },
    });
  }
  return *deafWatch_;
}

std::vector<MachineStateRef> MachinesState::asleepComputers() const {
  std::vector<MachineStateRef> computers;
  for (const MachineStateRef& s : machines_) {
    if (s->machine.shared || removedMachines_.count(s->machine.machineId)) continue;
    if (s->needsLink || !s->isOffline()) return {};
    computers.push_back(s);
  }
  return computers;
}

bool MachinesState::computerConnectedOrComing() const {
  return std::any_of(machines_.begin(), machines_.end(), [](const MachineStateRef& s) {
    return !s->machine.shared && !s->needsLink && s->nodeOnline != std::optional<bool>(false) &&
           (s->status == ConnectionStatus::connected || s->status == ConnectionStatus::connecting ||
            s->status == ConnectionStatus::reconnecting);
  });
}

bool MachinesState::machineInventorySettled() const {
  return machinesLoaded_ && !firstMachinesLoading_ && !machineListStale_ && !machineLoadError_;
}

bool MachinesState::waitsForFirstComputer() const {
  if (computerConnectedOrComing()) return false;
  if (!machinesLoaded_) return true;
  if (machineInventorySettled()) return asleepComputers().empty();
  return false;
}

}  // namespace corvane
