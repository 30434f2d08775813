// The machine inventory: the listing merged into the table, the machines
// connected and loaded after each merge, the retry entry point with its
// recovery schedule, and the banner of a failed listing.
#include <algorithm>

#include "app/logging/app_log.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

constexpr Duration kRecoveryDelays[] = {2s, 4s, 8s, 16s, 30s};

bool listed(const std::vector<Machine>& list, const std::string& id) {
  return std::any_of(list.begin(), list.end(), [&](const Machine& m) { return m.machineId == id; });
}

}  // namespace

Future<void> MachinesState::refreshMachines() {
  try {
    auto refreshing = refreshMachineList();
    co_await lifetime_.guard(std::move(refreshing));
  } catch (...) {
    // The caller shows the failure; a later listing clears it.
    machineLoadError_ = "Could not load machines: " + describeApiError(std::current_exception());
    throw;
  }
}

Future<bool> MachinesState::refreshMachineList() {
  auto refreshing = refreshMachineInventory();
  std::optional<int64_t> round = co_await lifetime_.guard(std::move(refreshing));
  co_return round.has_value();
}

bool MachinesState::inventoryCurrent(int64_t epoch, int64_t round) const {
  return epoch == this->epoch() && round == inventoryRound_;
}

Future<std::optional<int64_t>> MachinesState::refreshMachineInventory() {
  const int64_t gen = epoch();
  const int64_t round = ++inventoryRound_;
  if (deps_.viewer) deafMachineListWatch().start();
  if (machineList_.empty() && !firstMachinesLoading_) {
    firstMachinesLoading_ = true;
    notify();
  }
  std::exception_ptr failure;
  bool merged = false;
  try {
    auto merging = mergeListing(gen, round);
    merged = co_await lifetime_.guard(std::move(merging));
  } catch (...) {
    failure = std::current_exception();
  }
  const bool current = inventoryCurrent(gen, round);
  std::optional<int64_t> result;
  bool signedOut = false;
  if (!failure && merged && current) {
    if (machineListStale_) {
      scheduleMachineRecovery(gen);
    } else {
      stopMachineRecovery();
    }
    if (machineLoadError_ && app().banner() == *machineLoadError_) {
      app().showBanner("", true);
      notify();
    }
    machineLoadError_.reset();
    result = round;
  } else if (failure && current) {
    if (deps_.viewer && needsSignInAgain(failure)) {
      signedOut = true;
    } else if (isTransientApiError(failure)) {
      scheduleMachineRecovery(gen);
    } else {
      stopMachineRecovery();
    }
  }
  if (inventoryCurrent(gen, round) && firstMachinesLoading_) {
    firstMachinesLoading_ = false;
    notify();
  }
  if (signedOut) {
    app().signedOutAtRuntime("Your sign-in expired. Sign in again.");
    co_return std::nullopt;
  }
  if (failure && current) std::rethrow_exception(failure);
  co_return result;
}

Future<MachineInventory> MachinesState::fetchMachines() {
  std::exception_ptr first;
  try {
    auto listing = app().apiMachines().machines();
    MachineInventory inventory = co_await lifetime_.guard(std::move(listing));
    co_return inventory;
  } catch (...) {
    first = std::current_exception();
  }
  if (!isTransientApiError(first)) std::rethrow_exception(first);
  auto pause = delay(deps_.listingRetryPause);
  co_await lifetime_.guard(std::move(pause));
  auto again = app().apiMachines().machines();
  MachineInventory inventory = co_await lifetime_.guard(std::move(again));
  co_return inventory;
}

Future<bool> MachinesState::mergeListing(int64_t gen, int64_t round) {
  std::optional<std::string> computerId;
  if (!deps_.viewer && deps_.daemon) {
    auto reading = deps_.daemon->computerId();
    std::optional<std::string> read = co_await lifetime_.guard(std::move(reading));
    computerId = normalizeComputerId(read);
    if (!inventoryCurrent(gen, round)) co_return false;
  }
  // The local probe runs while the listing is read.
  Future<std::optional<LocalCliEndpoint>> probe = Future<std::optional<LocalCliEndpoint>>::ready(std::nullopt);
  if (!deps_.viewer && deps_.daemon) {
    Completer<std::optional<LocalCliEndpoint>> found;
    probe = found.future();
    auto discovering = deps_.daemon->discover(computerId);
    discovering.onComplete([discovering, found]() mutable {
      if (!discovering.hasError()) {
        found.complete(discovering.value());
        return;
      }
      appLog().debug("machines", "local CLI probe failed: " + describeApiError(discovering.error()));
      found.complete(std::nullopt);
    });
  }
  const int64_t editSeq = machineEditSeq_;
  MachineInventory listing;
  std::exception_ptr failure;
  try {
    auto fetching = fetchMachines();
    listing = co_await lifetime_.guard(std::move(fetching));
  } catch (...) {
    failure = std::current_exception();
  }
  std::optional<LocalCliEndpoint> endpoint = co_await lifetime_.guard(std::move(probe));
  if (failure) {
    if (inventoryCurrent(gen, round)) {
      if (endpoint) noteBackendOnline(endpoint->connected, false);
      adoptLocalMachineFromDaemon(endpoint, computerId, true);
      for (const MachineStateRef& state : table()) {
        applyLocalTransport(*state, endpoint, computerId);
        connectMachine(*state);
      }
      notify();
    }
    std::rethrow_exception(failure);
  }
  if (!inventoryCurrent(gen, round)) co_return false;

  machinesLoaded_ = true;
  machineListStale_ = listing.stale;
  shareOffers_ = listing.offeredShares;
  if (endpoint) noteBackendOnline(endpoint->connected, false);

  std::vector<Machine> list;
  for (const Machine& m : listing.machines) {
    if (m.authMode != MachineAuthMode::remote) continue;
    auto edit = pendingMachineEdits_.find(m.machineId);
    if (edit == pendingMachineEdits_.end() || (edit->second.seq <= editSeq && !listing.stale)) {
      list.push_back(m);
      if (edit != pendingMachineEdits_.end()) edit->second.name = m.displayName();
    } else if (edit->second.name) {
      list.push_back(withName(m, *edit->second.name));
    }
  }
  if (!listing.stale) {
    for (auto& [id, edit] : pendingMachineEdits_) {
      if (edit.seq <= editSeq && !listed(listing.machines, id)) edit.name.reset();
    }
  }
  std::set<std::string> kept;
  for (const Machine& m : list) kept.insert(m.machineId);
  for (const std::string& id : kept) sharingEnded_.erase(id);
  removeDeparted(kept, listing.stale);
  machineList_ = list;

  for (const Machine& m : list) {
    MachineStateRef state = stateOf(m.machineId);
    if (state) {
      state->machine = m;
    } else {
      state = std::make_shared<MachineState>(m);
      machines_.push_back(state);
    }
    if (m.shared) applySharedMachine(*state);
    state->isThisComputer = computerId && normalizeComputerId(m.computerId) == computerId;
    applyLocalTransport(*state, endpoint, computerId);
    if (!state->local()) {
      const std::optional<bool> listedOnline = reportedOnline(m);
      if (listedOnline && state->nodeOnline != listedOnline) applyInventoryNodeStatus(state, *listedOnline);
      if (listedOnline == std::optional<bool>(true) && pool_) {
        if (auto c = pool_->current(m.machineId)) c->wake("listed online");
      }
    }
  }
  if (endpoint && endpoint->machineId && !stateOf(*endpoint->machineId)) {
    adoptLocalMachineFromDaemon(endpoint, computerId, false);
    if (MachineStateRef adopted = stateOf(*endpoint->machineId)) applyLocalTransport(*adopted, endpoint, computerId);
  }
  autoConnectAndLoadMachines();
  startBackgroundRereads();
  notify();
  co_return true;
}

void MachinesState::removeDeparted(const std::set<std::string>& kept, bool stale) {
  std::vector<MachineStateRef> departed;
  for (const MachineStateRef& s : machines_) {
    if (!kept.count(s->machine.machineId)) departed.push_back(s);
  }
  for (const MachineStateRef& s : departed) {
    const std::string& id = s->machine.machineId;
    if (!stale) noteSharingEnded(s->machine);
    if (deps_.hooks.clearMachineActivity) deps_.hooks.clearMachineActivity(id);
    stopOfflineRetry(id);
    stopLinkRetry(id);
    if (deps_.hooks.stopAgentSyncTimer) deps_.hooks.stopAgentSyncTimer(id);
    if (deps_.hooks.forgetMachineWork) deps_.hooks.forgetMachineWork(id);
    if (pool_) pool_->closeMachine(id).ignore();
  }
  machines_.erase(std::remove_if(machines_.begin(), machines_.end(),
                                 [&](const MachineStateRef& s) { return !kept.count(s->machine.machineId); }),
                  machines_.end());
  for (auto it = localMismatches_.begin(); it != localMismatches_.end();) {
    it = kept.count(*it) ? std::next(it) : localMismatches_.erase(it);
  }
}

void MachinesState::applySharedMachine(MachineState& state) {
  std::vector<Agent> agents;
  for (const SharedCorvane& share : state.machine.shares) {
    Agent a;
    a.id = share.agentId;
    a.name = share.name;
    a.engine = share.engine;
    a.status = "active";
    a.launchState = "ready";
    a.terminalAvailable = true;
    a.closeSupported = false;
    agents.push_back(std::move(a));
  }
  state.setAgents(std::move(agents));
  state.agentLoadStatus = AgentLoadStatus::loaded;
  state.needsLink = false;
  state.nodeOnline = state.machine.status == std::optional<std::string>("running");
}

void MachinesState::autoConnectAndLoadMachines() {
  openMachineIds_.erase(std::remove_if(openMachineIds_.begin(), openMachineIds_.end(),
                                       [&](const std::string& id) { return !listed(machineList_, id); }),
                        openMachineIds_.end());
  for (const Machine& m : machineList_) {
    if (std::find(openMachineIds_.begin(), openMachineIds_.end(), m.machineId) == openMachineIds_.end()) {
      openMachineIds_.push_back(m.machineId);
    }
  }
  if (machineList_.empty()) {
    selectedMachineId_.reset();
    return;
  }
  if (!selectedMachineId_ || !listed(machineList_, *selectedMachineId_)) {
    selectedMachineId_ = machineList_.front().machineId;
    for (const Machine& m : machineList_) {
      MachineStateRef s = stateOf(m.machineId);
      if (s && s->local()) {
        selectedMachineId_ = m.machineId;
        break;
      }
    }
  }
  if (deviceLog_) {
    std::vector<MachineStateRef> states;
    for (const Machine& m : machineList_) {
      if (MachineStateRef s = stateOf(m.machineId)) states.push_back(s);
    }
    connectAfterDeviceLog(std::move(states)).ignore();
    return;
  }
  for (const Machine& m : machineList_) {
    MachineStateRef s = stateOf(m.machineId);
    if (!s || (s->needsLink && linkRetryPending(m.machineId))) continue;
    connectMachine(*s);
    loadMachineData(s).ignore();
  }
}

Future<void> MachinesState::retryMachines() {
  if (deafWatch_) deafWatch_->reset();
  return retryMachinesRun(false);
}

Future<void> MachinesState::retryMachinesRun(bool automatic) {
  if (machineRetry_) return *machineRetry_;
  const uint64_t id = ++machineRetryId_;
  Future<void> run = performRetryMachines(automatic);
  machineRetry_ = run;
  notify();
  run.onComplete(lifetime_.guard([this, id] {
    if (machineRetry_ && machineRetryId_ == id) {
      machineRetry_.reset();
      notify();
    }
  }));
  return run;
}

Future<void> MachinesState::performRetryMachines(bool automatic) {
  const int64_t gen = epoch();
  std::exception_ptr daemonFailure;
  try {
    auto ensuring = ensureCliDaemonReady();
    co_await lifetime_.guard(std::move(ensuring));
  } catch (...) {
    daemonFailure = std::current_exception();
  }
  if (gen != epoch() || app().status() == AppStatus::unauthenticated) co_return;
  if (daemonFailure) {
    if (automatic) {
      scheduleMachineRecovery(gen);
    } else {
      app().showBanner(userTextOf(daemonFailure), true);
    }
    notify();
    co_return;
  }
  if (signedInWithAccount() && !devicesSynced_) syncPendingDevices();
  std::exception_ptr failure;
  bool ok = false;
  try {
    auto refreshing = refreshMachineList();
    ok = co_await lifetime_.guard(std::move(refreshing));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    if (!ok || gen != epoch()) co_return;
    if (!automatic) app().showBanner("", true);
    if (!localMachineIdFollowed_) {
      auto following = followLocalMachineIdThenDesk();
      co_await lifetime_.guard(std::move(following));
    }
  } else {
    if (gen != epoch()) co_return;
    reportMachineLoadError(failure, automatic);
    notify();
    co_return;
  }
  std::vector<Future<void>> loads;
  for (const std::string& id : openMachineIds_) loads.push_back(reloadMachineData(id));
  auto all = whenAll(std::move(loads));
  co_await lifetime_.guard(std::move(all));
  if (gen == epoch()) notify();
}

void MachinesState::scheduleMachineRecovery(int64_t gen) {
  if (gen != epoch() || !authenticated() || recoveryTimer_.isActive()) return;
  const Duration wait = kRecoveryDelays[recoveryStep_];
  recoveryStep_ = std::min(recoveryStep_ + 1, 4);
  recoveryTimer_ = lifetime_.startTimer(wait, [this, gen] {
    if (!active()) {
      parkedRecovery_ = gen;
      recoveryStep_ = 0;
      return;
    }
    if (gen != epoch() || !authenticated()) return;
    Future<void> run = retryMachinesRun(true);
    run.onComplete(lifetime_.guard([this, gen] {
      if (recoveryStep_ > 0) scheduleMachineRecovery(gen);
    }));
  });
}

void MachinesState::stopMachineRecovery() {
  recoveryTimer_.cancel();
  parkedRecovery_.reset();
  recoveryStep_ = 0;
}

void MachinesState::reportMachineLoadError(std::exception_ptr error, bool automatic) {
  const bool showsPrevious = machineLoadError_ && app().banner() == *machineLoadError_;
  if (backendOnline_ == std::optional<bool>(false)) {
    machineListStale_ = true;
    if (showsPrevious) app().showBanner("", true);
    machineLoadError_.reset();
    return;
  }
  const std::string text = "Could not load machines: " + describeApiError(error);
  if (!automatic || showsPrevious) app().showBanner(text, true);
  machineLoadError_ = text;
}

void MachinesState::noteSharingEnded(const Machine& machine) {
  if (!machine.share) return;
  sharingEnded_[machine.machineId] = SharingEnded{machine.displayName(), machine.share->owner()};
}

std::optional<MachinesState::SharingEnded> MachinesState::sharingEnded(const std::string& machineId) const {
  auto it = sharingEnded_.find(machineId);
  if (it == sharingEnded_.end()) return std::nullopt;
  return it->second;
}

void MachinesState::selectMachine(const std::string& machineId) {
  if (selectedMachineId_ == machineId) return;
  selectedMachineId_ = machineId;
  notify();
}

void MachinesState::requestMachines(std::optional<std::string> devicePub, bool phones) {
  machinesRequest_ = MachinesRequest{std::move(devicePub), phones};
  notify();
}

std::optional<MachinesState::MachinesRequest> MachinesState::takeMachinesRequest() {
  return std::exchange(machinesRequest_, std::nullopt);
}

std::vector<std::string> MachinesState::searchableMachineIds() const {
  std::vector<std::string> ids;
  for (const MachineStateRef& s : machines_) {
    if (s->status == ConnectionStatus::connected && !s->needsLink && s->nodeOnline != std::optional<bool>(false)) {
      ids.push_back(s->machine.machineId);
    }
  }
  return ids;
}

}  // namespace corvane
