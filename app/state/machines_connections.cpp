// The machine side of the daemon connections: which kind and settings a
// machine's connection gets, the pool's creation, every status change and
// what happens when a machine connects, frames to this computer's daemon,
// and whether the backend is online.
#include "app/core/state_error.h"
#include "app/core/text_units.h"
#include "app/logging/app_log.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"

namespace corvane {

namespace {
constexpr size_t kMostConnectMeasures = 64;
}  // namespace

void MachinesState::ensurePool() {
  if (pool_) return;
  WsPoolParams p;
  if (deps_.viewer && deps_.viewerToken) {
    p.credentialProvider = deps_.viewerToken;
  } else {
    // The desktop reaches every machine over its own daemon, never with a
    // bearer token.
    p.credentialProvider = [](bool, std::optional<std::string>) -> Future<std::string> {
      return Future<std::string>::failed(
          StateError("unreachable: only a viewer build and the local-manual dev fixture use a token-bearing WS transport"));
    };
  }
  p.environment = app().ombrixEnv();
  if (!deps_.viewer && deps_.daemon) p.localTransport = deps_.daemon->transport();
  p.onSignedOut = lifetime_.guard([this](const std::string& text) { app().signedOutAtRuntime(text); });
  p.onEvent = lifetime_.guard(
      [this](const std::string& machineId, json::object frame) -> Future<void> {
        if (deps_.hooks.onEvent) return deps_.hooks.onEvent(machineId, std::move(frame));
        return readyVoid();
      },
      readyVoid());
  p.onBinary = lifetime_.guard(
      [this](const std::string& machineId, std::string bytes) -> Future<void> {
        if (deps_.hooks.onBinary) return deps_.hooks.onBinary(machineId, std::move(bytes));
        return readyVoid();
      },
      readyVoid());
  p.onLocalFailure = lifetime_.guard(
      [this](const std::string& machineId, int code, const std::string& reason) { onLocalFailure(machineId, code, reason); });
  p.onStatus =
      lifetime_.guard([this](const std::string& machineId, ConnectionStatus s) { onConnectionStatus(machineId, s); });
  p.serviceWsBase = app().config().wsBaseUrl();
  pool_ = deps_.makePool(std::move(p));
}

std::shared_ptr<MachineConn> MachinesState::conn(const std::string& machineId) {
  MachineStateRef s = stateOf(machineId);
  if (s && s->machine.shared) throw StateError(kSharedViewOnly);
  if (machinesLoaded_ && !s) throw StateError(kNoLongerOnAccount);
  if (!pool_) throw StateError("The machine connections are closed.");
  if (deps_.viewer) return pool_->connFor(machineId, WsTransportKind::cloudE2ee, {});
  ConnForOptions options;
  const std::optional<LocalCliEndpoint>& endpoint = s && s->localEndpoint ? s->localEndpoint : localEndpoint_;
  if (endpoint) {
    options.localWsUri = endpoint->wsUri;
    options.localProtocolVersion = endpoint->protocolVersion;
  }
  const bool local = s && s->local();
  if (local) options.fixedReconnectDelay = 1s;
  options.trustedLocal = local;
  return pool_->connFor(machineId, WsTransportKind::localPlaintext, std::move(options));
}

void MachinesState::connectMachine(MachineState& state) {
  if (state.machine.shared || localMismatches_.count(state.machine.machineId) || !pool_) return;
  // This computer is dialled once its daemon's endpoint is known.
  if (state.isThisComputer && !state.localEndpoint) return;
  conn(state.machine.machineId);
}

void MachinesState::onConnectionStatus(const std::string& machineId, ConnectionStatus status) {
  MachineStateRef s = stateOf(machineId);
  if (!s) return;
  // A disconnect while trust settles is shown as connecting: a redial follows.
  const bool settling = status == ConnectionStatus::disconnected && trustSettling_.count(machineId) > 0;
  const bool connecting =
      settling || status == ConnectionStatus::connecting || status == ConnectionStatus::reconnecting;
  // A machine that needs a link redials by its link retry; that is no attempt of its own.
  const bool linkWait =
      s->needsLink && (status == ConnectionStatus::connecting || status == ConnectionStatus::reconnecting);
  auto since = redialingSince_.find(machineId);
  const bool quiet = since != redialingSince_.end() && clock().now() - since->second < 30s;
  if (since != redialingSince_.end() && !(quiet && connecting)) redialingSince_.erase(since);
  const ConnectionStatus shown = settling ? ConnectionStatus::connecting : status;
  if (app_) {
    std::optional<std::string> failure;
    if (s->needsLink) {
      failure = kConnectErrorUnlinked;
    } else if (s->nodeOnline == std::optional<bool>(false)) {
      failure = kConnectErrorOffline;
    }
    app().productConnections().status(machineId, status == ConnectionStatus::connected, connecting, failure,
                                      (!deps_.viewer && linkWait) || quiet);
    if (!linkWait) {
      measureConnection(machineId, shown, s->local() ? ProductFlow::workspaceConnect : ProductFlow::remoteConnect,
                        quiet);
    }
  }
  s->status = shown;
  if (status == ConnectionStatus::connected) {
    onMachineConnected(machineId, s);
    refreshDeviceLogAfterReconnect();
  } else if (status == ConnectionStatus::reconnecting || status == ConnectionStatus::disconnected) {
    if (deps_.hooks.stopAgentSyncTimer) deps_.hooks.stopAgentSyncTimer(machineId);
    if (deps_.hooks.clearMachineActivity) deps_.hooks.clearMachineActivity(machineId);
    if (!s->needsLink && !settling) applyNodeStatus(s, false, std::string("socket ") + connectionStatusName(status));
  }
  if (!deps_.viewer && deps_.hooks.sharedTabsMachineId) {
    std::optional<std::string> target = deps_.hooks.sharedTabsMachineId();
    MachineStateRef carrier = target ? stateOf(*target) : nullptr;
    const bool up = carrier && carrier->status == ConnectionStatus::connected;
    if (up && !sharedTabsServerUp_ && deps_.hooks.swarmServerAvailable) deps_.hooks.swarmServerAvailable();
    sharedTabsServerUp_ = up;
  }
  notify();
}

void MachinesState::measureConnection(const std::string& machineId, ConnectionStatus status, ProductFlow flow,
                                      bool quiet) {
  auto& measures = app().connectionFlows();
  if (status == ConnectionStatus::connected || status == ConnectionStatus::disconnected) {
    auto it = measures.find(machineId);
    if (it == measures.end()) return;
    ProductMeasurement::Finisher finish = std::move(it->second);
    measures.erase(it);
    if (finish) finish(status == ConnectionStatus::connected ? ProductOutcome::ok : ProductOutcome::failed);
    return;
  }
  // A second connecting status keeps the first measurement.
  if (quiet || measures.size() >= kMostConnectMeasures || measures.count(machineId)) return;
  measures.emplace(machineId, app().productMeasurement().begin(flow));
}

void MachinesState::onMachineConnected(const std::string& machineId, MachineStateRef state) {
  state->conn = pool_ ? pool_->current(machineId) : nullptr;
  if (!deviceLog_ && isOwnDaemonMachine(machineId)) syncPendingDevices();
  if (!deps_.viewer && state->local() && deps_.hooks.sharedTabsChanged) deps_.hooks.sharedTabsChanged();
  if (deps_.hooks.syncTrustGroup) deps_.hooks.syncTrustGroup(machineId);
  resetMachineDiscovery(*state);
  markSessionsUnreachable(*state, kReconnected);
  state->needsLink = false;
  stopLinkRetry(machineId);
  forgetTrustSettle(machineId);
  if (deps_.hooks.machineConnected) deps_.hooks.machineConnected(machineId);
  if (state->isThisComputer && !state->localEndpoint) state->localEndpoint = localEndpoint_;
  applyNodeStatus(state, true, "socket connected");
  loadMachineData(state, true).ignore();
  if (wylReprobe_.erase(machineId)) probeWyl(machineId, true).ignore();
  if (deps_.hooks.startAgentSyncTimer) deps_.hooks.startAgentSyncTimer(machineId);
}

bool MachinesState::isOwnDaemonMachine(const std::string& machineId) const {
  if (deps_.viewer || !localEndpoint_ || !localEndpoint_->machineId) return false;
  return !localEndpoint_->machineId->empty() && *localEndpoint_->machineId == machineId;
}

bool MachinesState::localLinkLive(const MachineState& state) const {
  if (!state.isThisComputer || state.machine.shared || !pool_) return false;
  std::shared_ptr<MachineConn> c = pool_->current(state.machine.machineId);
  return c && c->isReady();
}

bool MachinesState::daemonTrustedConnectionMissing() const {
  for (const MachineStateRef& s : machines_) {
    if (!s->localEndpoint) continue;
    std::shared_ptr<MachineConn> c = pool_ ? pool_->current(s->machine.machineId) : nullptr;
    return c && c->trustedPipeMissing();
  }
  return false;
}

bool MachinesState::sendDaemonFrame(const std::string& type, json::object payload) {
  for (const MachineStateRef& s : machines_) {
    if (!s->localEndpoint) continue;
    std::shared_ptr<MachineConn> c = pool_ ? pool_->current(s->machine.machineId) : nullptr;
    // Never to a daemon whose trusted pipe is missing: no fallback route.
    if (!c || !c->isReady() || c->trustedPipeMissing()) return false;
    c->sendTerminalFrame(type, std::move(payload)).ignore();
    return true;
  }
  return false;
}

std::optional<TerminalClientDescriptor> MachinesState::localClientDescriptor() const {
  if (deps_.viewer) return std::nullopt;
  MachineStateRef local = localMachineState();
  std::string name = local ? local->machine.displayName() : hostName().value_or("");
  if (name.empty()) name = "Desktop";
  return TerminalClientDescriptor{"desktop", std::string(cutUtf16(name, 64)),
                                  local ? std::optional<std::string>(local->machine.machineId) : std::nullopt};
}

void MachinesState::noteBackendOnline(bool online, bool refetch) {
  if (backendOnline_ == online) return;
  const std::optional<bool> previous = backendOnline_;
  backendOnline_ = online;
  appLog().info("daemon", std::string("backend ") + (online ? "online" : "offline"));
  if (previous == std::optional<bool>(false) && online && authenticated()) {
    if (refetch && !machineRetry_) retryMachines().ignore();
  }
  notify();
}

}  // namespace corvane
