// A viewer device's own device log: made at construction with the service
// calls it needs, its joins and removals held until the application is
// signed in, the first connection of machines whose keys it does not know
// yet held for it (at most 5 s), its registration kept fresh after
// reconnects, and what its changes reread: the device list, the machines
// it marks removed and the machines it now pins. A desktop with its own
// daemon has no log.
#include "app/api/api_devices.h"
#include "app/core/text_units.h"
#include "app/e2ee/base64.h"
#include "app/logging/app_log.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

constexpr Duration kRegisterCheckSpacing = 30s;
constexpr Duration kDeviceLogConnectWait = 5s;

std::string pinnedShortId(const std::string& id) { return id.size() >= 18 ? id.substr(0, 8) : id; }

}  // namespace

std::string MachinesState::deviceLabel() const {
  if (std::optional<std::string> host = hostName()) {
    std::string trimmed(trimWhiteSpace(*host));
    if (!trimmed.empty()) return trimmed;
  }
  return "Desktop app";
}

void MachinesState::initDeviceLog() {
  const ViewerServices& viewer = deps_.viewerServices;
  if (deviceLog_ || !viewer.keyStore || !viewer.makeDeviceLog || !app_) return;
  ViewerDeviceLogCalls calls;
  calls.readEntries = lifetime_.guard([this](int64_t since) { return readDeviceLogEntries(since); },
                                      Future<std::optional<DevLogBatch>>::ready(std::nullopt));
  calls.appendEntry = lifetime_.guard([this](DevLogEntry entry) { return appendDeviceLogEntry(std::move(entry)); },
                                      Future<std::optional<DevLogAppended>>::ready(std::nullopt));
  calls.readAcks = lifetime_.guard([this](int64_t since) { return readDeviceLogAcks(since); },
                                   Future<json::array>::ready(json::array{}));
  calls.postAck = lifetime_.guard([this](DevAck ack) { return postDeviceLogAck(std::move(ack)); },
                                  Future<bool>::ready(false));
  calls.deviceLabel = lifetime_.guard([this] { return deviceLabel(); }, std::string("Desktop app"));
  calls.memberJoined = lifetime_.guard([this](const DevLogMember& member) {
    app().whenSignedIn(lifetime_.guard([this, member] {
      if (seenDevicePubs_.count(member.pub)) return;
      announceDevice(NewDeviceNotice{member.pub, member.label, member.kind, "", false}, true);
      syncDevices().ignore();
    }));
  });
  calls.removalNotice = lifetime_.guard([this](const DeviceRemovalNotice& notice) {
    app().whenSignedIn(lifetime_.guard([this, notice] { announceRemoval(notice); }));
  });
  calls.removedHere = lifetime_.guard([this] { deviceRemovedHere().ignore(); });
  calls.changed = lifetime_.guard([this] { deviceLogChanged(); });
  deviceLog_ = viewer.makeDeviceLog(*viewer.keyStore, std::move(calls));
  if (deviceLog_ && viewer.giveDirectLink) viewer.giveDirectLink(deviceLog_);
  // The machines it marks removed are read once the application is signed in.
  if (deviceLog_) app().whenSignedIn(lifetime_.guard([this] { rereadRemovedMachines().ignore(); }));
}

Future<std::optional<DevLogBatch>> MachinesState::readDeviceLogEntries(int64_t since) {
  auto keys = deps_.viewerServices.keyStore;
  std::optional<std::string> self;
  try {
    auto reading = keys->identity();
    std::optional<ViewerIdentity> identity = co_await lifetime_.guard(std::move(reading));
    if (identity && !identity->publicKey.empty()) self = base64Encode(bytesOf(identity->publicKey));
  } catch (...) {
    // Asked without `self`.
  }
  ApiDevices api(app().api());
  auto reading = api.deviceKeys(since, self);
  std::optional<DeviceKeys> read = co_await lifetime_.guard(std::move(reading));
  if (!read) co_return std::nullopt;
  co_return DevLogBatch{read->acct, read->entries, read->head};
}

Future<std::optional<DevLogAppended>> MachinesState::appendDeviceLogEntry(DevLogEntry entry) {
  ApiDevices api(app().api());
  auto appending = api.appendDeviceKey(entry);
  std::optional<AppendDeviceKeyResult> result = co_await lifetime_.guard(std::move(appending));
  if (!result) co_return std::nullopt;
  co_return DevLogAppended{result->error, result->head};
}

Future<json::array> MachinesState::readDeviceLogAcks(int64_t since) {
  ApiDevices api(app().api());
  auto reading = api.deviceAcks(since);
  json::array acks = co_await lifetime_.guard(std::move(reading));
  co_return acks;
}

Future<bool> MachinesState::postDeviceLogAck(DevAck ack) {
  ApiDevices api(app().api());
  auto posting = api.postDeviceAck(ack);
  const bool posted = co_await lifetime_.guard(std::move(posting));
  co_return posted;
}

void MachinesState::deviceLogChanged() {
  ++deviceListVersion_;
  syncDevices().ignore();
  rereadRemovedMachines().ignore();
  redialPinnedMachines().ignore();
  notify();
}

Future<void> MachinesState::deviceRemovedHere() {
  if (!deps_.viewerServices.keyStore) co_return;
  auto keys = deps_.viewerServices.keyStore;
  try {
    auto leaving = app().logout();
    co_await lifetime_.guard(std::move(leaving));
  } catch (...) {
  }
  auto forgetting = keys->forgetIdentity();
  co_await lifetime_.guard(std::move(forgetting));
}

Future<bool> MachinesState::holdsMachineKey(std::string machineId) {
  auto keys = deps_.viewerServices.keyStore;
  if (!keys) co_return false;
  try {
    auto reading = keys->peer(machineId);
    std::optional<std::string> key = co_await lifetime_.guard(std::move(reading));
    co_return key.has_value();
  } catch (...) {
    co_return false;
  }
}

void MachinesState::refreshDeviceLogAfterReconnect() {
  if (!deviceLog_) return;
  const MonoTime now = clock().now();
  if (lastDeviceRegisterCheck_ && now - *lastDeviceRegisterCheck_ < kRegisterCheckSpacing) return;
  lastDeviceRegisterCheck_ = now;
  deviceLog_->ensureRegistered().ignore();
}

Future<void> MachinesState::connectAfterDeviceLog(std::vector<MachineStateRef> states) {
  const int64_t gen = epoch();
  std::vector<MachineStateRef> kept;
  for (const MachineStateRef& s : states) {
    const std::string id = s->machine.machineId;
    if (s->needsLink && linkRetryPending(id)) continue;
    bool now = s->machine.shared || s->needsLink;
    if (!now) {
      auto asking = holdsMachineKey(id);
      now = co_await lifetime_.guard(std::move(asking));
    }
    if (!now) {
      kept.push_back(s);
      continue;
    }
    if (gen != epoch()) co_return;
    // Gone from the table while its key was looked up.
    if (stateOf(id) != s) continue;
    connectMachine(*s);
    loadMachineData(s).ignore();
  }
  if (kept.empty() || !deviceLog_) co_return;
  try {
    auto refreshing = withTimeout(deviceLog_->refresh(), kDeviceLogConnectWait);
    co_await lifetime_.guard(std::move(refreshing));
  } catch (...) {
    // The wait ends quietly; the machines are dialled all the same.
  }
  for (const MachineStateRef& s : kept) {
    if (gen != epoch() || stateOf(s->machine.machineId) != s) continue;
    connectMachine(*s);
    loadMachineData(s).ignore();
  }
}

Future<void> MachinesState::redialPinnedMachines() {
  const int64_t gen = epoch();
  for (const MachineStateRef& s : table()) {
    const std::string id = s->machine.machineId;
    if (!trustSettling_.count(id) && !s->needsLink) continue;
    auto asking = holdsMachineKey(id);
    const bool held = co_await lifetime_.guard(std::move(asking));
    if (!held || gen != epoch()) continue;
    if (auto wait = trustSettleWaits_.find(id); wait != trustSettleWaits_.end()) {
      if (!wait->second.isCompleted()) wait->second.complete();
      continue;
    }
    if (!s->needsLink || stateOf(id) != s) continue;
    appLog().info("link", pinnedShortId(id) + " pinned from the device list, dialling again");
    if (pool_) pool_->closeMachine(id).ignore();
    connectMachine(*s);
  }
}

Future<void> MachinesState::rereadRemovedMachines() {
  auto keys = deps_.viewerServices.keyStore;
  if (!keys) co_return;
  try {
    auto reading = keys->deviceLog();
    std::optional<json::value> document = co_await lifetime_.guard(std::move(reading));
    std::map<std::string, int64_t> removed = removedMachinesOf(document);
    if (removed != removedMachines_) {
      removedMachines_ = std::move(removed);
      notify();
    }
  } catch (...) {
  }
}

void MachinesState::returnedToForeground() {
  refreshDeviceLogAfterReconnect();
  if (!deps_.viewer) return;
  deafMachineListWatch().reset();
  rereadMachinesWhileDeaf().ignore();
}

}  // namespace corvane
