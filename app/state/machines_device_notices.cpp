// The account's devices as this computer's daemon reports them, and the
// notices about them: devices that joined and wait for confirmation,
// devices that left, a key that took this computer's place, a list this
// device could not join. Dismissals show at once and are stored in the
// background; until the daemon confirms one, its pub stays in
// seenDevicePubs and no sync brings the device back.
#include <algorithm>

#include "app/core/state_error.h"
#include "app/state/agent_json_fields.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"

namespace corvane {

namespace {

bool sameNoticePubs(const std::vector<NewDeviceNotice>& a, const std::vector<NewDeviceNotice>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].pub != b[i].pub || a[i].suspended != b[i].suspended) return false;
  }
  return true;
}

bool sameDepartures(const std::vector<DepartedDevice>& a, const std::vector<DepartedDevice>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].pub != b[i].pub || a[i].removedAt != b[i].removedAt) return false;
  }
  return true;
}

DismissDevicesOptions dismissPubs(std::vector<std::string> pubs) {
  DismissDevicesOptions o;
  o.pubs = std::move(pubs);
  return o;
}

bool holdsPub(const std::vector<std::string>& pubs, const std::string& pub) {
  return std::find(pubs.begin(), pubs.end(), pub) != pubs.end();
}

}  // namespace

std::string NewDeviceNotice::sentence() const {
  const std::string name = label.empty() ? "A device" : label;
  if (kind == "machine") return name + " joined your account and can reach your machines.";
  return name + " signed in to your account and can reach your machines.";
}

Future<void> MachinesState::syncDevices() {
  try {
    const int64_t round = ++deviceSyncRound_;
    if (!app_) co_return;
    if (deps_.viewer) {
      // A viewer reads its own device log.
      if (!deviceLog_) co_return;
      auto listing = deviceLog_->list();
      DeviceLogListing read = co_await lifetime_.guard(std::move(listing));
      if (round != deviceSyncRound_ || app().status() == AppStatus::unauthenticated) co_return;
      devicesSynced_ = true;
      std::vector<NewDeviceNotice> candidates;
      for (const DeviceLogRow& row : read.rows) {
        candidates.push_back(NewDeviceNotice{row.member.pub, row.member.label, row.member.kind, "", row.suspended});
      }
      DeviceSyncReading logReading;
      logReading.frozen = read.freezeReason.has_value();
      logReading.registerError = read.registerError;
      logReading.pending = read.pending;
      logReading.candidates = std::move(candidates);
      logReading.departed = DepartedDevice::listFromJson(read.departed);
      applyDeviceSync(std::move(logReading));
      co_return;
    }
    ApiDevices api(app().api());
    auto reading = api.daemonDevices();
    std::optional<json::object> reply = co_await lifetime_.guard(std::move(reading));
    if (!reply) co_return;
    const json::value* pendingList = reply->if_contains("pending");
    const bool hasPending = pendingList && pendingList->is_array();
    std::optional<AccountDevices> list;
    std::vector<DepartedDevice> departed;
    if (hasPending) {
      list = AccountDevices::fromDaemon(reply);
      if (const json::value* d = reply->if_contains("departed")) departed = DepartedDevice::listFromJson(*d);
    }
    if (round != deviceSyncRound_ || app().status() == AppStatus::unauthenticated) co_return;
    devicesSynced_ = true;
    if (!hasPending) co_return;
    std::vector<NewDeviceNotice> candidates;
    for (const AccountDevice& d : list->devices) {
      candidates.push_back(NewDeviceNotice{d.pub, d.label, d.kind, d.fingerprint, d.suspended});
    }
    DeviceSyncReading daemonReading;
    daemonReading.registerError = list->registerError;
    daemonReading.pending = list->pending;
    daemonReading.candidates = std::move(candidates);
    daemonReading.departed = std::move(departed);
    daemonReading.conflict = list->conflict;
    daemonReading.handlesConflicts = true;
    applyDeviceSync(std::move(daemonReading));
  } catch (...) {
    // A failed sync changes nothing; the next one tries again.
  }
}

void MachinesState::applyDeviceSync(DeviceSyncReading reading) {
  bool changed = false;
  const bool tooMany = reading.registerError == std::optional<std::string>("TOO_MANY");
  if (reading.frozen != deviceListFrozen_ || tooMany != deviceListFull_) changed = true;
  deviceListFrozen_ = reading.frozen;
  deviceListFull_ = tooMany;
  std::vector<NewDeviceNotice> fresh;
  for (const std::string& pub : reading.pending) {
    if (seenDevicePubs_.count(pub)) continue;
    for (const NewDeviceNotice& candidate : reading.candidates) {
      if (candidate.pub != pub) continue;
      fresh.push_back(candidate);
      break;
    }
  }
  if (!sameNoticePubs(fresh, newDevices_)) {
    newDevices_ = std::move(fresh);
    changed = true;
  }
  std::vector<DepartedDevice> gone;
  for (const DepartedDevice& d : reading.departed) {
    if (!seenDevicePubs_.count(d.pub)) gone.push_back(d);
  }
  if (!sameDepartures(gone, departedDevices_)) {
    departedDevices_ = std::move(gone);
    changed = true;
  }
  if (!reading.conflict) dismissedConflictPub_.reset();
  if (reading.handlesConflicts) {
    std::optional<DeviceConflict> shown = reading.conflict;
    if (shown && shown->pub == dismissedConflictPub_) shown.reset();
    const auto pubOf = [](const std::optional<DeviceConflict>& c) { return c ? std::optional(c->pub) : std::nullopt; };
    if (pubOf(shown) != pubOf(deviceConflict_)) {
      deviceConflict_ = shown;
      notify();
      return;
    }
  }
  if (changed) notify();
}

void MachinesState::persistSeen(DismissDevicesOptions options) {
  if (deps_.viewer) {
    if (!deviceLog_) return;
    if (options.baseline) {
      deviceLog_->seeBaseline().ignore();
    } else {
      deviceLog_->dismiss(options.confirm, std::move(options.pub), std::move(options.pubs)).ignore();
    }
    return;
  }
  if (!app_) return;
  auto api = std::make_shared<ApiDevices>(app().api());
  Future<bool> storing = api->daemonDismissDevices(std::move(options));
  storing.onComplete([api] {});
}

void MachinesState::seenNewDevices(const std::vector<std::string>& departedPubs,
                                   const std::vector<std::string>& pendingPubs,
                                   std::optional<std::vector<std::string>> listedPubs) {
  std::vector<std::string> seen;
  if (listedPubs) {
    seen = *listedPubs;
  } else {
    for (const NewDeviceNotice& n : newDevices_) seen.push_back(n.pub);
  }
  std::vector<std::string> gone = departedPubs;
  for (const DepartedDevice& d : departedDevices_) gone.push_back(d.pub);
  if (seen.empty() && pendingPubs.empty() && seenDevicePubs_.empty()) return;
  std::vector<std::string> marks;
  const auto add = [&](const std::string& pub) {
    if (!holdsPub(gone, pub) && !holdsPub(marks, pub)) marks.push_back(pub);
  };
  for (const std::string& pub : seen) add(pub);
  for (const std::string& pub : pendingPubs) add(pub);
  std::vector<std::string> all = marks;
  for (const std::string& pub : seenDevicePubs_) {
    if (!holdsPub(all, pub)) all.push_back(pub);
  }
  const size_t before = newDevices_.size();
  std::erase_if(newDevices_, [&](const NewDeviceNotice& n) { return holdsPub(seen, n.pub); });
  if (all.empty()) {
    if (newDevices_.size() != before) notify();
    return;
  }
  seenDevicePubs_.insert(marks.begin(), marks.end());
  ++deviceSyncRound_;
  notify();
  // Dismissals the daemon never confirmed go again with these.
  persistSeen(dismissPubs(all));
}

void MachinesState::dismissNewDevice(const std::string& pub, bool liftSuspension) {
  std::erase_if(newDevices_, [&](const NewDeviceNotice& n) { return n.pub == pub; });
  if (std::any_of(departedDevices_.begin(), departedDevices_.end(),
                  [&](const DepartedDevice& d) { return d.pub == pub; })) {
    notify();
    return;
  }
  seenDevicePubs_.insert(pub);
  ++deviceSyncRound_;
  notify();
  DismissDevicesOptions options;
  options.confirm = true;
  if (liftSuspension) {
    options.pub = pub;
  } else {
    options.pubs = std::vector<std::string>{pub};
  }
  persistSeen(std::move(options));
}

void MachinesState::dismissDepartedAll(const std::vector<std::string>& pubs) {
  if (pubs.empty()) return;
  seenDevicePubs_.insert(pubs.begin(), pubs.end());
  std::erase_if(departedDevices_, [&](const DepartedDevice& d) { return holdsPub(pubs, d.pub); });
  std::erase_if(deviceRemovals_, [&](const DeviceRemovalNotice& n) { return n.selfRemoved && holdsPub(pubs, n.pub); });
  ++deviceSyncRound_;
  notify();
  persistSeen(dismissPubs(pubs));
}

std::vector<DeviceRemovalNotice> MachinesState::visibleDeviceRemovals() const {
  std::vector<DeviceRemovalNotice> shown;
  for (const DeviceRemovalNotice& n : deviceRemovals_) {
    const bool departed = std::any_of(departedDevices_.begin(), departedDevices_.end(),
                                      [&](const DepartedDevice& d) { return d.pub == n.pub; });
    if (!(n.selfRemoved && departed)) shown.push_back(n);
  }
  return shown;
}

void MachinesState::announceRemoval(const DeviceRemovalNotice& notice) {
  const bool pending = notice.red();
  const bool pendingHeld = std::any_of(deviceRemovals_.begin(), deviceRemovals_.end(), [&](const DeviceRemovalNotice& n) {
    return n.pub == notice.pub && n.red();
  });
  if (!pending && pendingHeld) return;
  std::erase_if(deviceRemovals_, [&](const DeviceRemovalNotice& n) { return n.pub == notice.pub; });
  deviceRemovals_.push_back(notice);
  ++deviceListVersion_;
  if (deps_.hooks.postNotice) {
    deps_.hooks.postNotice(notice.title(), notice.sentence(), "corvane-device-removed:" + notice.pub,
                           pending ? notice.signer : "");
  }
  notify();
}

void MachinesState::dismissDeviceRemoval(const std::string& pub) {
  std::erase_if(deviceRemovals_, [&](const DeviceRemovalNotice& n) { return n.pub == pub; });
  notify();
}

void MachinesState::deviceKeyRemoved(const std::string& machineId, const json::object& payload) {
  if (!isOwnDaemonMachine(machineId)) return;
  if (std::optional<DeviceRemovalNotice> notice = DeviceRemovalNotice::fromJson(payload)) announceRemoval(*notice);
  notify();
}

void MachinesState::deviceEvent(const std::string& machineId, const std::string& type, const json::object& payload) {
  // A dial scroll of an open Swarm view goes to that view.
  if (type == "dial_scroll" && app_ && app_->superTabScrolled(payload)) return;
  if (type == "device_key_removed") {
    deviceKeyRemoved(machineId, payload);
    return;
  }
  if (type == "dial_status" || type == "corvane_devices_changed") {
    syncDeviceHosts();
    if (type == "dial_status") {
      deviceHosts_.receive(machineId, payload);
    } else if (const json::value* status = payload.if_contains("status"); status && status->is_object()) {
      deviceHosts_.receive(machineId, status->get_object(), jsonInteger(payload, "revision"));
    }
    return;
  }
  if (type != "device_conflict" && type != "device_key_added") return;
  if (!isOwnDaemonMachine(machineId)) return;
  if (type == "device_key_added") {
    std::optional<std::string> pub = jsonText(payload, "pub");
    std::optional<std::string> kind = jsonText(payload, "kind");
    if (!pub || !kind) return;
    NewDeviceNotice notice;
    notice.pub = *pub;
    notice.label = jsonText(payload, "label").value_or("");
    notice.kind = *kind;
    notice.fingerprint = jsonText(payload, "fingerprint").value_or("");
    announceDevice(notice);
  } else {
    ++deviceListVersion_;
  }
  syncDevices().ignore();
  notify();
}

void MachinesState::deviceKeysChanged() {
  // The daemon's list; a viewer's log tells its own changes.
  if (!deps_.viewer) syncDevices().ignore();
  ++deviceListVersion_;
  notify();
}

void MachinesState::dismissDeviceConflict() {
  dismissedConflictPub_ = deviceConflict_ ? std::optional(deviceConflict_->pub) : std::nullopt;
  deviceConflict_.reset();
  notify();
}

Future<std::optional<std::string>> MachinesState::removeDevice(std::string pub) {
  std::optional<std::string> error = "UNAVAILABLE";
  if (deps_.viewer) {
    if (deviceLog_) {
      auto removing = deviceLog_->remove(pub);
      error = co_await lifetime_.guard(std::move(removing));
    }
  } else {
    ApiDevices api(app().api());
    auto removing = api.daemonRemoveDevice(pub);
    error = co_await lifetime_.guard(std::move(removing));
  }
  if (!error) std::erase_if(newDevices_, [&](const NewDeviceNotice& n) { return n.pub == pub; });
  ++deviceListVersion_;
  notify();
  co_return error;
}

Future<std::optional<DeviceLogHistory>> MachinesState::loadDeviceHistory() {
  if (deps_.viewer) {
    if (!deviceLog_) co_return std::nullopt;
    auto reading = deviceLog_->history();
    DeviceLogHistory history = co_await lifetime_.guard(std::move(reading));
    co_return history;
  }
  ApiDevices api(app().api());
  auto reading = api.daemonDeviceHistory();
  std::optional<json::object> reply = co_await lifetime_.guard(std::move(reading));
  if (!reply) co_return std::nullopt;
  std::optional<DeviceLogHistory> history = DeviceLogHistory::fromJson(*reply);
  if (!history) throw StateError("BAD_HISTORY");
  co_return history;
}

Future<void> MachinesState::seeDeviceBaseline() {
  deviceBaselineSeen_ = true;
  if (deps_.viewer) {
    if (deviceLog_) {
      auto storing = deviceLog_->seeBaseline();
      co_await lifetime_.guard(std::move(storing));
    }
  } else {
    ApiDevices api(app().api());
    DismissDevicesOptions baseline;
    baseline.baseline = true;
    auto storing = api.daemonDismissDevices(std::move(baseline));
    co_await lifetime_.guard(std::move(storing));
  }
  ++deviceListVersion_;
  notify();
}

Future<std::optional<DevicesRebaseline>> MachinesState::rebaselineDevices(bool confirm,
                                                                         std::optional<json::object> head) {
  if (!confirm) head.reset();
  std::optional<DevicesRebaseline> result;
  if (deps_.viewer) {
    if (!deviceLog_) co_return std::nullopt;
    std::optional<DevLogHead> logHead = head ? DevLogHead::fromJson(*head) : std::nullopt;
    auto asking = deviceLog_->rebaseline(confirm, logHead);
    std::optional<DeviceLogRebaseline> answer = co_await lifetime_.guard(std::move(asking));
    if (answer) result = DevicesRebaseline::fromViewer(*answer);
  } else {
    ApiDevices api(app().api());
    auto asking = api.daemonRebaselineDevices(confirm, std::move(head));
    std::optional<json::object> reply = co_await lifetime_.guard(std::move(asking));
    result = DevicesRebaseline::fromDaemon(reply);
  }
  if (confirm && result && !result->logChanged && !result->otherAccount) {
    ++deviceListVersion_;
    notify();
  }
  co_return result;
}

bool MachinesState::departedIsRed(const DepartedDevice& departed) const {
  if (departed.selfRemoved || departed.removedBy == departed.pub) return false;
  for (const NewDeviceNotice& n : newDevices_) {
    if (n.pub == departed.removedBy) return true;
  }
  for (const DepartedDevice& d : departedDevices_) {
    if (&d != &departed && d.pub == departed.removedBy) return true;
  }
  return false;
}

void MachinesState::announceDevice(const NewDeviceNotice& notice, bool always) {
  const bool listed = std::any_of(newDevices_.begin(), newDevices_.end(),
                                  [&](const NewDeviceNotice& n) { return n.pub == notice.pub; });
  if (listed && !always) return;
  if (!listed) {
    newDevices_.push_back(notice);
    if (deps_.hooks.deviceJoined) deps_.hooks.deviceJoined(notice);
  }
  ++deviceListVersion_;
  if (deps_.hooks.postNotice) {
    deps_.hooks.postNotice("New device on your account", notice.sentence() + " Not yours? Remove it in Machines.",
                           "corvane-device:" + notice.pub, notice.pub);
  }
  notify();
}

Future<std::optional<AccountDevices>> MachinesState::loadDevices(
    std::function<void(const std::vector<std::string>&)> onListed) {
  const auto tellListed = [&] {
    if (!onListed) return;
    std::vector<std::string> pubs;
    for (const NewDeviceNotice& n : newDevices_) pubs.push_back(n.pub);
    onListed(pubs);
  };
  if (deps_.viewer) {
    if (!deviceLog_) co_return std::nullopt;
    auto listing = deviceLog_->list();
    DeviceLogListing read = co_await lifetime_.guard(std::move(listing));
    AccountDevices list = AccountDevices::fromListing(read);
    tellListed();
    ApiDevices api(app().api());
    auto seeing = api.deviceKeysSeen();
    std::map<std::string, int64_t> seen = co_await lifetime_.guard(std::move(seeing));
    co_return list.withLastSeen(seen);
  }
  ApiDevices api(app().api());
  auto reading = api.daemonDevices();
  std::optional<json::object> reply = co_await lifetime_.guard(std::move(reading));
  tellListed();
  co_return AccountDevices::fromDaemon(reply);
}

void MachinesState::clearDeviceNotices() {
  newDevices_.clear();
  departedDevices_.clear();
  seenDevicePubs_.clear();
  deviceConflict_.reset();
  dismissedConflictPub_.reset();
  deviceRemovals_.clear();
  deviceBaselineSeen_ = false;
  deviceListFrozen_ = false;
  deviceListFull_ = false;
  devicesSynced_ = false;
  removedMachines_.clear();
  ++deviceSyncRound_;
}

}  // namespace corvane
