// Linking a machine with its remote password, this computer's own remote
// password, and the dismissed prompts to link a machine. One link per
// machine and one password change at a time; every result is dropped or
// replaced once the sign-in epoch moved on. Passwords reach the tool only
// on its standard input and are never logged.
#include "app/auth/cli_link.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"

namespace corvane {

namespace {

constexpr char kLinkFailed[] = "Could not link this machine. Try again.";
constexpr char kNoLongerActive[] = "This request is no longer active.";

RemotePasswordStatus passwordFailure(std::string text) {
  RemotePasswordStatus s;
  s.error = std::move(text);
  return s;
}

}  // namespace

PeerLinkClient& MachinesState::peerLink() {
  if (!deps_.peerLink) {
    cliRunner_ = std::make_unique<CorvaneCliRunner>();
    deps_.peerLink = std::make_shared<CliLink>(*cliRunner_);
  }
  return *deps_.peerLink;
}

std::optional<Future<std::optional<std::string>>> MachinesState::pendingMachineLink(const std::string& machineId) const {
  auto it = machineLinks_.find(machineId);
  if (it == machineLinks_.end() || it->second->epoch != app_->authWork()) return std::nullopt;
  return it->second->done.future();
}

std::optional<std::string> MachinesState::machineLinkStage(const std::string& machineId) const {
  if (!pendingMachineLink(machineId)) return std::nullopt;
  return machineLinks_.at(machineId)->stage;
}

Future<std::optional<std::string>> MachinesState::connectWithPassword(const std::string& machineId,
                                                                      std::string password) {
  if (auto pending = pendingMachineLink(machineId)) return *pending;
  if (password.empty()) return Future<std::optional<std::string>>::ready("Enter the remote password first");
  auto attempt = std::make_shared<LinkAttempt>();
  attempt->epoch = epoch();
  machineLinks_[machineId] = attempt;
  notify();
  Future<std::optional<std::string>> answer = attempt->done.future();
  runLink(machineId, std::move(password), attempt).ignore();
  return answer;
}

Future<void> MachinesState::runLink(std::string machineId, std::string password, std::shared_ptr<LinkAttempt> attempt) {
  std::optional<std::string> failure;
  std::string linked = machineId;
  try {
    std::optional<std::string> name;
    if (MachineStateRef s = stateOf(machineId)) name = s->machine.displayName();
    auto onStage = lifetime_.guard([this, attempt](const std::string& stage) {
      if (attempt->epoch != epoch()) return;
      attempt->stage = stage;
      notify();
    });
    auto connecting = peerLink().connect(machineId, std::move(password), name, onStage);
    CliLinkConnectResult result = co_await lifetime_.guard(std::move(connecting));
    failure = result.error;
    if (result.machineId && !result.machineId->empty()) linked = *result.machineId;
  } catch (...) {
    failure = kLinkFailed;
  }
  auto finish = [this, &machineId, attempt](std::optional<std::string> result) {
    auto it = machineLinks_.find(machineId);
    if (it != machineLinks_.end() && it->second == attempt) machineLinks_.erase(it);
    attempt->done.complete(std::move(result));
  };
  if (attempt->epoch != epoch()) {
    finish(failure ? failure : std::optional<std::string>("This connection request is no longer active."));
    co_return;
  }
  if (failure) {
    finish(failure);
    notify();
    co_return;
  }
  try {
    if (MachineStateRef s = stateOf(linked)) {
      s->needsLink = false;
      s->agentLoadStatus = AgentLoadStatus::idle;
      stopLinkRetry(linked);
      notify();
      if (pool_) {
        auto closing = pool_->closeMachine(linked);
        co_await lifetime_.guard(std::move(closing));
      }
      if (attempt->epoch == epoch() && stateOf(linked) == s) connectMachine(*s);
    }
  } catch (...) {
    failure = kLinkFailed;
  }
  finish(failure);
  if (attempt->epoch == epoch()) notify();
}

std::optional<Future<RemotePasswordStatus>> MachinesState::pendingRemotePasswordChange() const {
  if (!passwordChange_ || passwordChange_->epoch != app_->authWork()) return std::nullopt;
  return passwordChange_->done.future();
}

bool MachinesState::clearingRemotePassword() const { return pendingRemotePasswordChange() && passwordChange_->clearing; }

Future<RemotePasswordStatus> MachinesState::remotePasswordStatus() {
  if (auto pending = pendingRemotePasswordChange()) return *pending;
  return readPasswordStatus();
}

Future<RemotePasswordStatus> MachinesState::readPasswordStatus() {
  const int64_t round = passwordRound_;
  const int64_t gen = epoch();
  RemotePasswordStatus status;
  try {
    auto reading = peerLink().remotePasswordStatus();
    status = co_await lifetime_.guard(std::move(reading));
  } catch (...) {
    status = passwordFailure("Could not read this computer’s password status. Try again.");
  }
  if (gen != epoch()) co_return passwordFailure(kNoLongerActive);
  if (round != passwordRound_) {
    // A change started while this read ran: answer what it leaves.
    auto again = remotePasswordStatus();
    RemotePasswordStatus after = co_await lifetime_.guard(std::move(again));
    co_return after;
  }
  co_return status;
}

Future<RemotePasswordSetResult> MachinesState::setRemotePassword(std::string password) {
  auto changing = changeRemotePassword(std::move(password));
  RemotePasswordStatus status = co_await lifetime_.guard(std::move(changing));
  co_return RemotePasswordSetResult{status.error, status.fingerprint};
}

Future<std::optional<std::string>> MachinesState::clearRemotePassword() {
  auto changing = changeRemotePassword(std::nullopt);
  RemotePasswordStatus status = co_await lifetime_.guard(std::move(changing));
  co_return status.error;
}

Future<RemotePasswordStatus> MachinesState::changeRemotePassword(std::optional<std::string> password) {
  if (pendingRemotePasswordChange()) {
    return Future<RemotePasswordStatus>::ready(passwordFailure("A password change is already in progress."));
  }
  auto change = std::make_shared<PasswordChange>();
  change->epoch = epoch();
  change->clearing = !password;
  passwordChange_ = change;
  ++passwordRound_;
  notify();
  Future<RemotePasswordStatus> answer = change->done.future();
  runPasswordChange(std::move(password), change).ignore();
  return answer;
}

Future<void> MachinesState::runPasswordChange(std::optional<std::string> password,
                                              std::shared_ptr<PasswordChange> change) {
  RemotePasswordStatus status;
  try {
    if (password) {
      auto setting = peerLink().setRemotePassword(std::move(*password));
      RemotePasswordSetResult result = co_await lifetime_.guard(std::move(setting));
      if (result.error) {
        status = passwordFailure(*result.error);
      } else {
        status.hasPassword = true;
        status.fingerprint = result.fingerprint;
        status.setAt = clock().wallNow();
      }
    } else {
      auto clearing = peerLink().clearRemotePassword();
      status.error = co_await lifetime_.guard(std::move(clearing));
      status.hasPassword = false;
    }
  } catch (...) {
    status = passwordFailure(change->clearing ? "Could not clear the password. Try again."
                                              : "Could not set the password. Try again.");
  }
  if (passwordChange_ == change) passwordChange_.reset();
  const bool current = change->epoch == epoch();
  change->done.complete(current ? status : passwordFailure(kNoLongerActive));
  if (current) notify();
}

void MachinesState::dismissLinkPrompt(const std::string& machineId) {
  if (dismissedLinkPrompts_.insert(machineId).second) notify();
}

void MachinesState::revisitLinkPrompt(const std::string& machineId) {
  if (dismissedLinkPrompts_.erase(machineId)) notify();
}

}  // namespace corvane
