// This computer's daemon: readiness before the machines are read, its
// supervision, the local endpoint of this computer's machine, the machine
// adopted from the daemon when the listing does not name it, the heal of a
// live local link, and the follow of this computer's machine id and of a
// sign-in made in the command-line tool.
#include "app/core/state_error.h"
#include "app/logging/app_log.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"

namespace corvane {

Future<void> MachinesState::ensureCliDaemonReady() {
  if (deps_.viewer || !deps_.daemon) co_return;
  const int64_t gen = epoch();
  auto running = deps_.daemon->ensureRunning();
  LocalCliProbe probe = co_await lifetime_.guard(std::move(running));
  if (gen != epoch()) co_return;
  logDaemonProbe(probe);
  if (probe.state == LocalCliProbeState::ready) {
    if (probe.endpoint) localEndpoint_ = probe.endpoint;
    daemonNotReady_ = false;
    if (probe.endpoint) noteBackendOnline(probe.endpoint->connected, true);
    startDaemonSupervision();
    co_return;
  }
  daemonNotReady_ = true;
  if (probe.state == LocalCliProbeState::notReady) {
    startDaemonSupervision();
    throw StateError(daemonNotReadyText(probe));
  }
  std::optional<bool> toolSignedIn;
  try {
    auto checking = app().cliLogin().checkStatus();
    CliAuthStatus status = co_await lifetime_.guard(std::move(checking));
    toolSignedIn = status.loggedIn;
  } catch (...) {
  }
  if (gen != epoch()) co_return;
  if (toolSignedIn == std::optional<bool>(false) && signedInWithAccount()) app().signedOutAtRuntime(kSignedOutHere);
  throw StateError(kDaemonDidNotStart);
}

void MachinesState::logDaemonProbe(const LocalCliProbe& probe) {
  const std::string version = probe.version ? " · v" + *probe.version : "";
  std::string line;
  switch (probe.state) {
    case LocalCliProbeState::ready:
      line = std::string("ready · backend ") + (probe.endpoint && probe.endpoint->connected ? "online" : "OFFLINE") +
             version;
      break;
    case LocalCliProbeState::notReady: line = "not ready · " + probe.detail.value_or("") + version; break;
    case LocalCliProbeState::down: line = "down · " + probe.detail.value_or(""); break;
  }
  if (lastDaemonProbeLine_ == line) return;
  lastDaemonProbeLine_ = line;
  appLog().info("daemon", line);
}

void MachinesState::startDaemonSupervision() {
  if (supervising_ || !deps_.daemon) return;
  supervising_ = true;
  SupervisionCallbacks cb;
  cb.onProjects = lifetime_.guard([this](const LocalCliEndpoint& ep) { onDaemonProjects(ep); });
  cb.onDaemonUp = lifetime_.guard([this](const LocalCliEndpoint& ep) {
    if (localEndpoint_ && !daemonNotReady_) return;
    if (!localEndpoint_) localEndpoint_ = ep;
    retryMachines().ignore();
  });
  cb.onBackendOnline = lifetime_.guard([this](bool online) { noteBackendOnline(online, true); });
  cb.onSignedOut = lifetime_.guard([this] {
    if (signedInWithAccount()) app().signedOutAtRuntime(kSignedOutHere);
  });
  cb.checkSignedIn = lifetime_.guard(
      [this]() -> Future<bool> {
        Future<CliAuthStatus> status = app().cliLogin().checkStatus();
        Completer<bool> answer;
        status.onComplete([status, answer]() mutable {
          // A status that cannot be read does not sign anyone out.
          answer.complete(status.hasError() || status.value().loggedIn);
        });
        return answer.future();
      },
      Future<bool>::ready(true));
  daemonSupervision_ = deps_.daemon->startSupervising(std::move(cb));
}

void MachinesState::onDaemonProjects(const LocalCliEndpoint& endpoint) { updateLocalProjectSnapshot(endpoint); }

void MachinesState::applyLocalTransport(MachineState& state, const std::optional<LocalCliEndpoint>& endpoint,
                                        const std::optional<std::string>& computerId) {
  if (!state.isThisComputer) {
    state.localEndpoint.reset();
    return;
  }
  if (endpoint && normalizeComputerId(endpoint->computerId) == computerId) {
    state.localEndpoint = endpoint;
    return;
  }
  if (!endpoint && (localLinkLive(state) || (state.localEndpoint && state.status == ConnectionStatus::connected))) {
    if (!state.localEndpoint) state.localEndpoint = localEndpoint_;
    return;
  }
  if (state.localEndpoint || state.nodeOnline != std::optional<bool>(false)) {
    logLocalMachine(state, "offline (daemon probe found nothing)");
  }
  state.localEndpoint.reset();
  state.nodeOnline = false;
  startOfflineRetry(state);
}

void MachinesState::adoptLocalMachineFromDaemon(const std::optional<LocalCliEndpoint>& endpoint,
                                                const std::optional<std::string>& computerId, bool stale) {
  if (!endpoint || !endpoint->machineId || endpoint->machineId->empty() || stateOf(*endpoint->machineId)) return;
  Machine m;
  m.machineId = *endpoint->machineId;
  m.computerId = computerId;
  if (!m.computerId && !endpoint->computerId.empty()) m.computerId = endpoint->computerId;
  m.authMode = MachineAuthMode::remote;
  m.name = hostName();
  m.status = "online";
  machineList_.push_back(m);
  auto state = std::make_shared<MachineState>(m);
  state->isThisComputer = true;
  state->nodeOnline = true;
  machines_.push_back(state);
  if (stale) machineListStale_ = true;
  appLog().info("daemon", "no machine list from the backend — this computer stands in from the daemon");
}

bool MachinesState::healLocalMachine(MachineStateRef state, const std::string& reason,
                                     std::optional<LocalCliEndpoint> endpoint) {
  if (!localLinkLive(*state)) return false;
  std::optional<LocalCliEndpoint> fresh;
  if (!state->localEndpoint) fresh = endpoint ? endpoint : localEndpoint_;
  const bool wasOffline = state->nodeOnline == std::optional<bool>(false);
  if (!wasOffline && !fresh && state->status == ConnectionStatus::connected) return false;
  if (!state->localEndpoint && !fresh) return false;
  if (fresh) state->localEndpoint = fresh;
  const std::string id = state->machine.machineId;
  state->status = ConnectionStatus::connected;
  state->nodeOnline = true;
  stopOfflineRetry(id);
  if (deps_.hooks.startAgentSyncTimer) deps_.hooks.startAgentSyncTimer(id);
  if (isOwnDaemonMachine(id)) syncPendingDevices();
  logLocalMachine(*state, "restored (" + reason + (fresh ? ", endpoint" : "") + ")");
  if (state->pendingAgentId && deps_.hooks.recoverPendingAgent) {
    deps_.hooks.recoverPendingAgent(*state);
  } else if (wasOffline || fresh || (deps_.hooks.panesNeedAttach && deps_.hooks.panesNeedAttach(id))) {
    loadMachineData(state, true).ignore();
  }
  notify();
  return true;
}

Future<void> MachinesState::followLocalMachineIdThenDesk() {
  const int64_t gen = epoch();
  auto following = followLocalMachineId(gen);
  co_await lifetime_.guard(std::move(following));
  if (gen == epoch()) localMachineIdFollowed_ = true;
}

Future<void> MachinesState::followLocalMachineId(int64_t gen) {
  MachineStateRef local = localMachineState();
  if (!local) co_return;
  const std::string id = local->machine.machineId;
  auto loading = app().paneLayout().loadLocalMachineId();
  std::optional<std::string> saved = co_await lifetime_.guard(std::move(loading));
  if (gen != epoch()) co_return;
  if (saved == id) saved.reset();
  auto stranded = [this] {
    return deps_.hooks.strandedGuestMachineId ? deps_.hooks.strandedGuestMachineId() : std::nullopt;
  };
  std::optional<std::string> from = stranded();
  if (!from) from = saved;
  if (!from && !deps_.viewer && !signedInWithAccount() && deps_.hooks.paneMachineIds) {
    std::set<std::string> unknown;
    for (const std::string& paneMachine : deps_.hooks.paneMachineIds()) {
      if (!stateOf(paneMachine)) unknown.insert(paneMachine);
    }
    if (unknown.size() == 1 && *unknown.begin() != id) from = *unknown.begin();
  }
  if (from) {
    auto reseating = app().workspaceFamily().reseatDesk(from, id);
    const bool seated = co_await lifetime_.guard(std::move(reseating));
    if (gen != epoch() || !seated) co_return;
  }
  if (!stranded()) {
    auto saving = app().paneLayout().saveLocalMachineId(id);
    co_await lifetime_.guard(std::move(saving));
  }
}

void MachinesState::followDaemonAccount(const LocalCliEndpoint& endpoint) {
  if (!endpoint.signedIn || deps_.viewer || !authenticated()) return;
  // The state object throttles the follow to once per 30 s.
  app().daemonReportsSignedIn(*endpoint.signedIn);
}

void MachinesState::logLocalMachine(const MachineState& state, const std::string& text) {
  appLog().info("machine", "local " + state.machine.machineId.substr(0, 8) + ": " + text);
}

void MachinesState::noteLocalPollMiss(const MachineState& state, const std::string& reason) {
  if (lastLocalPollMiss_ == reason) return;
  lastLocalPollMiss_ = reason;
  logLocalMachine(state, "still offline: " + reason);
}

}  // namespace corvane
