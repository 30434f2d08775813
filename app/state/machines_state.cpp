// The machine table, its queries, and the machines state's part of the
// sign-in epoch and of the account clear.
#include "app/state/machines_state.h"

#include <algorithm>

#include "app/core/state_error.h"
#include "app/logging/app_log.h"
#include "app/platform/ascii_text.h"
#include "app/state/app_notifier.h"

namespace corvane {

MachinesState::MachinesState(MachinesStateDeps deps) : deps_(std::move(deps)) {
  if (!deps_.makePool) deps_.makePool = makeWsMachinePool;
}

MachinesState::~MachinesState() { lifetime_.end(); }

int64_t MachinesState::epoch() const { return app_->authWork(); }
bool MachinesState::authenticated() const { return app_->status() == AppStatus::authenticated; }
bool MachinesState::active() const { return app_->visible().value(); }
bool MachinesState::signedInWithAccount() const { return app_->signedIn() && !app_->guest(); }
void MachinesState::notify() { app_->notifyChanged(); }
const Clock& MachinesState::clock() const { return Loop::current().clock(); }

std::optional<std::string> MachinesState::hostName() const {
  if (!deps_.hostName) return std::nullopt;
  return deps_.hostName();
}

std::vector<MachineStateRef>::iterator MachinesState::find(const std::string& machineId) {
  return std::find_if(machines_.begin(), machines_.end(),
                      [&](const MachineStateRef& s) { return s->machine.machineId == machineId; });
}

// ---- queries ----

MachineStateRef MachinesState::stateOf(const std::string& machineId) const {
  for (const MachineStateRef& s : machines_) {
    if (s->machine.machineId == machineId) return s;
  }
  return nullptr;
}

std::vector<MachineStateRef> MachinesState::table() const { return machines_; }

MachineStateRef MachinesState::localMachineState() const {
  for (const MachineStateRef& s : machines_) {
    if (s->local()) return s;
  }
  return nullptr;
}

MachineStateRef MachinesState::activeMachineState() const {
  std::optional<std::string> id;
  if (deps_.hooks.focusedPaneMachineId) id = deps_.hooks.focusedPaneMachineId();
  if (!id) id = selectedMachineId_;
  if (!id && !openMachineIds_.empty()) id = openMachineIds_.front();
  return id ? stateOf(*id) : nullptr;
}

MachineStateRef MachinesState::ownedActionMachine() const {
  if (!deps_.viewer) return localMachineState();
  std::vector<MachineStateRef> candidates;
  if (deps_.hooks.focusedPaneMachineId) {
    if (auto id = deps_.hooks.focusedPaneMachineId()) candidates.push_back(stateOf(*id));
  }
  if (selectedMachineId_) candidates.push_back(stateOf(*selectedMachineId_));
  candidates.insert(candidates.end(), machines_.begin(), machines_.end());
  for (const MachineStateRef& s : candidates) {
    if (s && s->usable()) return s;
  }
  return nullptr;
}

bool MachinesState::teamComputer() const {
  if (deps_.viewer) return false;
  MachineStateRef local = localMachineState();
  return local && isTeamAccount(local->machine);
}

namespace {


bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The Swarm display form of a computer name: a trailing ".local" goes, a
// trailing " · Team account" stays after the cut.
std::string swarmComputerName(std::string name) {
  static const std::string kTeam = " · Team account";
  std::string suffix;
  if (endsWith(name, kTeam)) {
    suffix = kTeam;
    name.resize(name.size() - kTeam.size());
  }
  if (endsWith(name, ".local")) name.resize(name.size() - 6);
  return name + suffix;
}

}  // namespace

std::optional<std::string> MachinesState::thisComputerName() const {
  std::string name;
  if (MachineStateRef local = localMachineState(); local && local->machine.name) {
    name = std::string(trimAscii(*local->machine.name));
  }
  if (name.empty()) {
    if (auto host = hostName()) name = std::string(trimAscii(*host));
  }
  if (name.empty()) return std::nullopt;
  return swarmComputerName(name);
}

bool MachinesState::machineWorkCurrent(const MachineState& state, int64_t epoch) const {
  if (!app_ || epoch != app_->authWork()) return false;
  MachineStateRef entry = stateOf(state.machine.machineId);
  return entry.get() == &state;
}

bool MachinesState::machineDiscoveryCurrent(const MachineState& state, int64_t epoch, int64_t round) const {
  return machineWorkCurrent(state, epoch) && state.discoveryRound == round;
}

std::optional<std::string> MachinesState::localMachineId() const {
  MachineStateRef local = localMachineState();
  if (!local) return std::nullopt;
  return local->machine.machineId;
}

// ---- the family ----

void MachinesState::resetForNewEpoch() {
  machineRetry_.reset();
  firstMachinesLoading_ = false;
  machinesLoaded_ = false;
  machineLoadError_.reset();
  pendingMachineEdits_.clear();
  localMachineIdFollowed_ = false;
}

void MachinesState::stopRetries() {
  stopAllOfflineRetries();
  stopAllLinkRetries();
  forgetAllTrustSettles();
  lastForcedRedial_.clear();
  redialingSince_.clear();
}

void MachinesState::stopTimersAndWatches() {
  daemonSupervision_.cancel();
  supervising_ = false;
  daemonNotReady_ = false;
  localEndpoint_.reset();
  lastProbeBackendOnline_.reset();
  safetyNet_.cancel();
  backgroundPausedAt_.reset();
  stopWakeFollowers();
  stopMachineRecovery();
  if (deafWatch_) deafWatch_->stop();
}

std::optional<Future<void>> MachinesState::takePoolAndForgetMachines() {
  std::optional<Future<void>> closing;
  if (pool_) {
    closing = pool_->closeAll();
    // The pool stays alive until its connections have closed.
    std::shared_ptr<MachinePool> keep(std::move(pool_));
    closing->onComplete([keep] {});
  }
  machines_.clear();
  deviceHosts_.clear();
  hostFacts_.reset();
  deviceHostReads_.clear();
  machineList_.clear();
  shareOffers_.clear();
  openMachineIds_.clear();
  selectedMachineId_.reset();
  machineListStale_ = false;
  backendOnline_.reset();
  sharedTabsServerUp_ = false;
  return closing;
}

void MachinesState::forgetSelections() {
  selectedMachineId_.reset();
  localMismatches_.clear();
  sharingEnded_.clear();
  dismissedLinkPrompts_.clear();
}

std::string machineSelectErrorText(const std::string& code, const std::string& machineName) {
  if (code == "NOT_YOUR_MACHINE") return machineName + " is no longer on your account.";
  if (code == "MACHINE_ENV_MISMATCH") {
    return machineName + " belongs to another Ombrix environment. Sign in to that one to use it.";
  }
  return "Could not connect to " + machineName + ". Try again in a moment.";
}

}  // namespace corvane
