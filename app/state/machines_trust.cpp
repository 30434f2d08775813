// Refused connections and what repairs them: a machine-selection refusal,
// a trust refusal (the machine needs a link; link retries 5 s doubling to
// 30 s), this computer's daemon serving another machine id, and the
// redials other work asks for (at most one forced redial per machine per
// 30 s of the monotonic clock; connectTrusted gives up after 12 s).
#include <algorithm>

#include "app/logging/app_log.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

constexpr Duration kFirstLinkRetry = 5s;
constexpr Duration kLongestLinkRetry = 30s;
constexpr Duration kForcedRedialSpacing = 30s;
constexpr Duration kConnectTrustedLimit = 12s;
constexpr int kMostSettleRounds = 2;
constexpr auto kSettleWait = std::chrono::milliseconds(7500);
constexpr Duration kFirstDeniedPause = 1s;

std::string shortId(const std::string& machineId) { return machineId.substr(0, 8); }

}  // namespace

void MachinesState::onLocalFailure(const std::string& machineId, int code, const std::string& reason) {
  MachineStateRef s = stateOf(machineId);
  if (!s) return;
  if (reason == "NOT_YOUR_MACHINE" || reason == "MACHINE_ENV_MISMATCH") {
    if (app_) app().productConnections().refused(machineId, kConnectErrorOther);
    s->status = ConnectionStatus::disconnected;
    if (onSelectRefused) onSelectRefused(machineId, reason);
    notify();
    return;
  }
  if (app_) {
    const char* measure = code == 4401 || code == 4403 ? kConnectErrorAuth
                          : code == 4404               ? kConnectErrorUnlinked
                                                       : kConnectErrorOther;
    app().productConnections().refused(machineId, measure);
  }
  if (code == 4403) {
    if (s->local()) onLocalMachineMismatch(s, reason).ignore();
    return;
  }
  if (code != 4404) return;
  if (deviceLog_ && (reason == "NO_PEER_LINK" || reason == "E2E_DENIED")) {
    if (trustSettleRounds(machineId) < kMostSettleRounds) {
      if (trustSettling_.insert(machineId).second) settleTrust(machineId, reason).ignore();
      return;
    }
    if (!s->needsLink) {
      appLog().info("link", shortId(machineId) + " still refused (" + reason + ") after the device list was checked");
    }
  }
  // Without a device log to settle trust through, a trust refusal needs a link.
  if (deviceLog_) deviceLog_->refresh().ignore();
  markNeedsLink(*s);
}

int MachinesState::trustSettleRounds(const std::string& machineId) const {
  auto it = trustSettleRounds_.find(machineId);
  return it == trustSettleRounds_.end() ? 0 : it->second;
}

Future<void> MachinesState::settleTrust(std::string machineId, std::string reason) {
  if (!deviceLog_) co_return;
  const int64_t gen = epoch();
  const int round = ++trustSettleRounds_[machineId];
  Completer<void> wait;
  trustSettleWaits_[machineId] = wait;
  const MonoTime started = clock().now();
  auto current = [this, gen, &machineId, &wait] {
    auto it = trustSettleWaits_.find(machineId);
    return gen == epoch() && it != trustSettleWaits_.end() &&
           it->second.future().state() == wait.future().state() && stateOf(machineId) != nullptr;
  };
  const std::string prefix = shortId(machineId) + " refused (" + reason + ")";
  // However the round ends, it ends while it is still the machine's round.
  struct EndRound {
    MachinesState& self;
    const std::string& id;
    const Completer<void>& round;
    ~EndRound() {
      auto it = self.trustSettleWaits_.find(id);
      if (it != self.trustSettleWaits_.end() && it->second.future().state() == round.future().state()) {
        self.endTrustSettle(id);
      }
    }
  } endRound{*this, machineId, wait};
  try {
    DeviceLogRegistration registration = DeviceLogRegistration::missing;
    try {
      auto registering = withTimeout(deviceLog_->ensureRegistered(), kSettleWait);
      registration = co_await lifetime_.guard(std::move(registering));
    } catch (const TimeoutError&) {
    }
    if (!current()) co_return;
    if (registration == DeviceLogRegistration::frozen) {
      appLog().info("link", prefix + ": the device list is frozen");
      syncDevices().ignore();
      trustSettleRounds_[machineId] = kMostSettleRounds;
      endTrustSettle(machineId);
      if (MachineStateRef s = stateOf(machineId)) {
        s->status = ConnectionStatus::disconnected;
        markNeedsLink(*s);
      }
      co_return;
    }
    if (registration == DeviceLogRegistration::registered) appLog().info("link", prefix + ": this app joined the device list");
    auto asking = holdsMachineKey(machineId);
    bool held = co_await lifetime_.guard(std::move(asking));
    if (!current()) co_return;
    if (reason == "E2E_DENIED" || !held) {
      Duration pause = reason == "E2E_DENIED" && round == 1
                           ? Duration(kFirstDeniedPause)
                           : std::chrono::duration_cast<Duration>(kSettleWait) - (clock().now() - started);
      if (pause > Duration::zero()) {
        try {
          auto waiting = withTimeout(wait.future(), pause);
          co_await lifetime_.guard(std::move(waiting));
        } catch (const TimeoutError&) {
        }
      }
      if (!current()) co_return;
      if (!held) {
        auto again = holdsMachineKey(machineId);
        held = co_await lifetime_.guard(std::move(again));
        if (!current()) co_return;
      }
    }
    appLog().info("link", prefix + ": " + (held ? "pinned" : "no key yet") + ", dialling again (round " +
                              std::to_string(round) + ")");
    endTrustSettle(machineId);
    redial(machineId);
  } catch (...) {
    // The round ends; nobody waits for it.
  }
}

void MachinesState::endTrustSettle(const std::string& machineId) {
  trustSettling_.erase(machineId);
  auto it = trustSettleWaits_.find(machineId);
  if (it == trustSettleWaits_.end()) return;
  Completer<void> wait = it->second;
  trustSettleWaits_.erase(it);
  if (!wait.isCompleted()) wait.complete();
}

void MachinesState::forgetTrustSettle(const std::string& machineId) {
  trustSettleRounds_.erase(machineId);
  endTrustSettle(machineId);
}

void MachinesState::forgetAllTrustSettles() {
  std::set<std::string> ids(trustSettling_.begin(), trustSettling_.end());
  for (const auto& entry : trustSettleRounds_) ids.insert(entry.first);
  for (const std::string& id : ids) forgetTrustSettle(id);
}

void MachinesState::markNeedsLink(MachineState& state) {
  state.needsLink = true;
  state.agentLoadStatus = AgentLoadStatus::needsLink;
  markSessionsUnreachable(state, kNoLongerLinked);
  notify();
  startLinkRetry(state.machine.machineId);
}

void MachinesState::startLinkRetry(const std::string& machineId) {
  if (!linkRetries_.count(machineId)) scheduleLinkRetry(machineId, kFirstLinkRetry);
}

void MachinesState::scheduleLinkRetry(const std::string& machineId, Duration wait) {
  MachineStateRef s = stateOf(machineId);
  if (!s || !s->needsLink) return;
  const int64_t gen = epoch();
  const uint64_t timerId = ++nextTimerId_;
  linkRetries_[machineId] = MachineTimer{lifetime_.startTimer(wait,
                                                              [this, machineId, timerId, s, gen, wait] {
                                                                runLinkRetry(machineId, timerId, s, gen, wait).ignore();
                                                              }),
                                         timerId};
}

Future<void> MachinesState::runLinkRetry(std::string machineId, uint64_t timerId, MachineStateRef state, int64_t gen,
                                         Duration wait) {
  auto registered = [this, &machineId, timerId] {
    auto it = linkRetries_.find(machineId);
    return it != linkRetries_.end() && it->second.id == timerId;
  };
  auto current = [&] { return gen == epoch() && registered() && stateOf(machineId) == state && state->needsLink; };
  auto busy = [&] {
    return trustedConnects_.count(machineId) > 0 || machineLinks_.count(machineId) > 0 || state->status == ConnectionStatus::connecting ||
           state->status == ConnectionStatus::reconnecting || state->status == ConnectionStatus::connected;
  };
  try {
    if (current() && !busy()) {
      if (pool_) {
        auto closing = pool_->closeMachine(machineId);
        co_await lifetime_.guard(std::move(closing));
      }
      if (current() && !busy()) connectMachine(*state);
    }
  } catch (...) {
  }
  if (current()) {
    scheduleLinkRetry(machineId, std::min<Duration>(wait * 2, kLongestLinkRetry));
  } else if (registered()) {
    stopLinkRetry(machineId);
  }
}

void MachinesState::stopLinkRetry(const std::string& machineId) { linkRetries_.erase(machineId); }

void MachinesState::stopAllLinkRetries() {
  linkRetries_.clear();
  trustedConnects_.clear();
}

void MachinesState::redial(const std::string& machineId) {
  MachineStateRef s = stateOf(machineId);
  if (!s) return;
  if (pool_) pool_->closeMachine(machineId).ignore();
  connectMachine(*s);
}

Future<void> MachinesState::forceRedial(const std::string& machineId) {
  const MonoTime now = clock().now();
  auto last = lastForcedRedial_.find(machineId);
  if (last != lastForcedRedial_.end() && now - last->second < kForcedRedialSpacing) return readyVoid();
  std::shared_ptr<MachineConn> c;
  try {
    c = conn(machineId);
  } catch (...) {
    return readyVoid();
  }
  if (!c || c->isClosed()) return readyVoid();
  lastForcedRedial_[machineId] = now;
  redialingSince_[machineId] = now;
  return c->forceReconnect();
}

Future<bool> MachinesState::connectTrusted(const std::string& machineId) {
  MachineStateRef s = stateOf(machineId);
  if (!s || s->machine.shared) return Future<bool>::ready(false);
  if (!deps_.viewer) {
    if (auto it = trustedConnects_.find(machineId); it != trustedConnects_.end()) return it->second;
  }
  Future<bool> run = runConnectTrusted(machineId);
  if (!deps_.viewer && !run.isComplete()) {
    trustedConnects_.emplace(machineId, run);
    run.onComplete(lifetime_.guard([this, machineId, running = run.state()] {
      auto it = trustedConnects_.find(machineId);
      if (it != trustedConnects_.end() && it->second.state() == running) trustedConnects_.erase(it);
    }));
  }
  return run;
}

Future<bool> MachinesState::runConnectTrusted(std::string machineId) {
  const int64_t gen = epoch();
  MachineStateRef state = stateOf(machineId);
  struct Watch {
    Completer<bool> result;
    bool seenConnecting = false;
  };
  auto watch = std::make_shared<Watch>();
  auto current = [this, gen, machineId, state] { return gen == epoch() && stateOf(machineId) == state; };
  auto evaluate = [watch, current, state] {
    if (watch->result.isCompleted()) return;
    if (!current()) {
      watch->result.complete(false);
    } else if (state->status == ConnectionStatus::connected && !state->needsLink) {
      watch->result.complete(true);
    } else if (state->status == ConnectionStatus::connecting || state->status == ConnectionStatus::reconnecting) {
      watch->seenConnecting = true;
    } else if (watch->seenConnecting && state->needsLink) {
      watch->result.complete(false);
    }
  };
  ListenerSubscription listening = lifetime_.listen(app(), evaluate);
  // Finished once below; a run this object's end cuts short finishes
  // nothing, as the measurement may already be gone.
  ProductMeasurement::Finisher measure = app().productConnections().manual(machineId);
  Timer limit = lifetime_.startTimer(kConnectTrustedLimit, [watch] {
    if (!watch->result.isCompleted()) watch->result.complete(false);
  });
  if (pool_) {
    auto closing = pool_->closeMachine(machineId);
    co_await lifetime_.guard(std::move(closing));
  }
  if (current()) {
    connectMachine(*state);
    evaluate();
  } else {
    evaluate();
  }
  auto answer = watch->result.future();
  const bool ok = co_await lifetime_.guard(std::move(answer));
  if (!current()) {
    measure(ProductOutcome::unknown);
    co_return false;
  }
  if (!ok) app().productConnections().refused(machineId, state->needsLink ? kConnectErrorUnlinked : kConnectErrorTimeout);
  measure(ok ? ProductOutcome::ok : ProductOutcome::failed);
  co_return ok;
}

Future<void> MachinesState::onLocalMachineMismatch(MachineStateRef state, std::string reason) {
  const std::string id = state->machine.machineId;
  if (!localMismatches_.insert(id).second) co_return;
  std::optional<LocalCliEndpoint> served;
  if (!deps_.viewer && deps_.daemon) {
    auto asking = deps_.daemon->discover(std::nullopt);
    served = co_await lifetime_.guard(std::move(asking));
  }
  const std::optional<std::string> servedId = served ? served->machineId : std::nullopt;
  appLog().warn("daemon", "refused machine_select for " + id + " (" + reason + ") — the daemon serves " +
                              servedId.value_or("an unknown machine id"));
  if (!servedId || *servedId == id) co_return;
  markSessionsUnreachable(*state, kOtherMachineNow);
  if (pool_) {
    auto closing = pool_->closeMachine(id);
    co_await lifetime_.guard(std::move(closing));
  }
  stopOfflineRetry(id);
  if (!stateOf(*servedId)) {
    auto reading = deps_.daemon->computerId();
    const std::optional<std::string> read = co_await lifetime_.guard(std::move(reading));
    const std::optional<std::string> computerId = normalizeComputerId(read);
    adoptLocalMachineFromDaemon(served, computerId, backendOnline_ == std::optional<bool>(false));
    if (MachineStateRef adopted = stateOf(*servedId)) {
      adopted->localEndpoint = served;
      connectMachine(*adopted);
    }
  }
  notify();
  if (backendOnline_ != std::optional<bool>(false)) retryMachines().ignore();
}

}  // namespace corvane
