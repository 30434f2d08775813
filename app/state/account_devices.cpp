#include "app/state/account_devices.h"

#include <algorithm>

#include "app/platform/ascii_text.h"

namespace corvane {

namespace json = boost::json;

namespace {

const json::value* deviceMember(const json::object& o, const char* key) { return o.if_contains(key); }

std::optional<std::string> deviceString(const json::object& o, const char* key) {
  const json::value* v = deviceMember(o, key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

std::optional<int64_t> deviceInteger(const json::object& o, const char* key) {
  const json::value* v = deviceMember(o, key);
  if (!v) return std::nullopt;
  if (v->is_int64()) return v->as_int64();
  if (v->is_uint64() && v->as_uint64() <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(v->as_uint64());
  return std::nullopt;
}

bool deviceTrue(const json::object& o, const char* key) {
  const json::value* v = deviceMember(o, key);
  return v && v->is_bool() && v->as_bool();
}

// Milliseconds since the epoch; beyond ±8.64e15 ms (the range of a
// date-time) the reading fails.
WallTime deviceTime(int64_t ms) {
  constexpr int64_t kLimit = 8'640'000'000'000'000;
  if (ms > kLimit || ms < -kLimit) throw AccountDevicesReadError("device time out of range: " + std::to_string(ms));
  return WallTime(std::chrono::milliseconds(ms));
}

std::vector<std::string> deviceStrings(const json::value* v) {
  std::vector<std::string> out;
  if (!v || !v->is_array()) return out;
  for (const json::value& item : v->as_array()) {
    if (item.is_string()) out.emplace_back(item.as_string());
  }
  return out;
}


}  // namespace

std::optional<AccountDevice> AccountDevice::fromDaemon(const json::value& value) {
  const json::object* o = value.if_object();
  if (!o) return std::nullopt;
  auto pub = deviceString(*o, "pub");
  auto label = deviceString(*o, "label");
  auto kind = deviceString(*o, "kind");
  auto fingerprint = deviceString(*o, "fingerprint");
  auto added = deviceInteger(*o, "addedAt");
  if (!pub || !label || !kind || !fingerprint || !added) return std::nullopt;
  AccountDevice d;
  d.pub = *pub;
  d.label = *label;
  d.kind = *kind;
  d.fingerprint = *fingerprint;
  d.addedAt = deviceTime(*added);
  d.machineId = deviceString(*o, "machineId").value_or("");
  d.isSelf = deviceTrue(*o, "self");
  d.seq = deviceInteger(*o, "seq");
  d.pending = deviceTrue(*o, "pending");
  d.suspended = deviceTrue(*o, "suspended");
  if (const json::value* confirmed = deviceMember(*o, "confirmed"); confirmed && confirmed->is_object()) {
    d.confirmedOn = deviceString(confirmed->as_object(), "label");
  }
  return d;
}

std::optional<DeviceConflict> DeviceConflict::fromJson(const json::value& value) {
  const json::object* o = value.if_object();
  if (!o) return std::nullopt;
  auto pub = deviceString(*o, "pub");
  auto fingerprint = deviceString(*o, "fingerprint");
  auto added = deviceInteger(*o, "addedAt");
  if (!pub || !fingerprint || !added) return std::nullopt;
  deviceTime(*added);  // checked, not kept
  return DeviceConflict{*pub, deviceString(*o, "label").value_or(""), *fingerprint, deviceTrue(*o, "afterJoin")};
}

std::vector<DepartedDevice> DepartedDevice::listFromJson(const json::value& value) {
  std::vector<DepartedDevice> out;
  if (!value.is_array()) return out;
  for (const json::value& entry : value.as_array()) {
    const json::object* o = entry.if_object();
    if (!o) continue;
    auto pub = deviceString(*o, "pub");
    auto label = deviceString(*o, "label");
    auto kind = deviceString(*o, "kind");
    auto machineId = deviceString(*o, "machineId");
    auto fingerprint = deviceString(*o, "fingerprint");
    auto added = deviceInteger(*o, "addedAt");
    auto removed = deviceInteger(*o, "removedAt");
    auto by = deviceString(*o, "removedBy");
    auto byLabel = deviceString(*o, "removedByLabel");
    const json::value* self = deviceMember(*o, "selfRemoved");
    if (!pub || !label || !kind || !machineId || !fingerprint || !added || !removed || !by || !byLabel || !self ||
        !self->is_bool() || (*kind != "machine" && *kind != "viewer")) {
      continue;
    }
    out.push_back({*pub, *label, *kind, *machineId, *fingerprint, *added, *removed, *by, *byLabel, self->as_bool()});
  }
  return out;
}

std::map<std::string, int64_t> parseLastSeen(const json::value& value) {
  std::map<std::string, int64_t> out;
  const json::object* o = value.if_object();
  if (!o) return out;
  for (const auto& kv : *o) {
    if (kv.value().is_int64()) out[std::string(kv.key())] = kv.value().as_int64();
  }
  return out;
}

std::optional<AccountDevices> AccountDevices::fromDaemon(const std::optional<json::object>& reply) {
  if (!reply) return std::nullopt;
  const json::object& o = *reply;
  AccountDevices list;
  if (const json::value* members = deviceMember(o, "members"); members && members->is_array()) {
    for (const json::value& entry : members->as_array()) {
      if (auto d = AccountDevice::fromDaemon(entry)) list.devices.push_back(std::move(*d));
    }
  }
  if (const json::value* frozen = deviceMember(o, "frozen"); frozen && frozen->is_object()) {
    list.freezeReason = deviceString(frozen->as_object(), "reason");
  }
  list.frozenPeers = deviceStrings(deviceMember(o, "frozenPeers"));
  list.pending = deviceStrings(deviceMember(o, "pending"));
  list.joinedSeq = deviceInteger(o, "joinedSeq");
  if (const json::value* seen = deviceMember(o, "baselineSeen"); seen && seen->is_bool()) list.baselineSeen = seen->as_bool();
  if (const json::value* baseline = deviceMember(o, "baseline"); baseline && baseline->is_array()) {
    list.baselinePubs = deviceStrings(baseline);
  }
  if (const json::value* conflict = deviceMember(o, "conflict")) list.conflict = DeviceConflict::fromJson(*conflict);
  if (const json::value* departed = deviceMember(o, "departed")) {
    for (const DepartedDevice& d : DepartedDevice::listFromJson(*departed)) list.departedPubs.push_back(d.pub);
  }
  list.registerError = deviceString(o, "registerError");
  if (const json::value* lastSeen = deviceMember(o, "lastSeen")) return list.withLastSeen(parseLastSeen(*lastSeen));
  return list;
}

AccountDevice AccountDevice::fromRow(const DeviceLogRow& row) {
  AccountDevice d;
  d.pub = row.member.pub;
  d.label = row.member.label;
  d.kind = row.member.kind;
  d.machineId = row.member.machineId;
  d.addedAt = deviceTime(row.member.addedAt);
  d.seq = row.member.seq;
  d.fingerprint = row.fingerprint;
  d.isSelf = row.isSelf;
  d.pending = row.pending;
  d.suspended = row.suspended;
  d.confirmedOn = row.confirmedOn;
  return d;
}

AccountDevices AccountDevices::fromListing(const DeviceLogListing& listing) {
  AccountDevices list;
  for (const DeviceLogRow& row : listing.rows) list.devices.push_back(AccountDevice::fromRow(row));
  list.freezeReason = listing.freezeReason;
  list.frozenPeers = listing.frozenPeers;
  list.pending = listing.pending;
  list.joinedSeq = listing.joinedSeq;
  list.baselinePubs = listing.baseline;
  list.baselineSeen = listing.baselineSeen;
  list.registerError = listing.registerError;
  for (const DepartedDevice& d : DepartedDevice::listFromJson(listing.departed)) list.departedPubs.push_back(d.pub);
  return list;
}

DevicesRebaseline DevicesRebaseline::fromViewer(const DeviceLogRebaseline& result) {
  DevicesRebaseline r;
  r.added = result.added;
  r.removed = result.removed;
  if (result.head) r.head = result.head->toJson();
  r.otherAccount = result.otherAccount;
  r.logChanged = result.logChanged;
  return r;
}

AccountDevices AccountDevices::withLastSeen(const std::map<std::string, int64_t>& lastSeen) const {
  AccountDevices copy = *this;
  for (AccountDevice& d : copy.devices) {
    auto it = lastSeen.find(d.pub);
    d.lastSeen = it == lastSeen.end() ? std::nullopt : std::optional<WallTime>(deviceTime(it->second));
  }
  return copy;
}

std::optional<AccountDevice> AccountDevices::self() const {
  for (const AccountDevice& d : devices) {
    if (d.isSelf) return d;
  }
  return std::nullopt;
}

std::vector<AccountDevice> AccountDevices::baseline() const {
  std::vector<AccountDevice> out;
  for (const AccountDevice& d : devices) {
    if (d.isSelf) continue;
    if (baselinePubs) {
      if (std::find(baselinePubs->begin(), baselinePubs->end(), d.pub) != baselinePubs->end()) out.push_back(d);
    } else if (joinedSeq && d.seq && *d.seq <= *joinedSeq) {
      out.push_back(d);
    }
  }
  return out;
}

std::vector<AccountDevice> AccountDevices::unused(WallTime now) const {
  std::vector<AccountDevice> out;
  for (const AccountDevice& d : devices) {
    if (!d.isSelf && !d.isMachine() && d.lastSeen && now - *d.lastSeen > std::chrono::seconds(7'776'000)) {
      out.push_back(d);
    }
  }
  return out;
}

std::set<std::string> AccountDevices::sharedNames() const {
  std::map<std::string, int> counts;
  for (const AccountDevice& d : devices) ++counts[std::string(trimAscii(d.label))];
  std::set<std::string> out;
  for (const auto& [name, n] : counts) {
    if (n >= 2) out.insert(name);
  }
  return out;
}

std::vector<AccountDevice> AccountDevices::listed(const std::set<std::string>& newPubs) const {
  struct Entry {
    const AccountDevice* device;
    size_t position;
    bool isNew;
  };
  std::vector<Entry> entries;
  for (size_t i = 0; i < devices.size(); ++i) {
    if (!devices[i].isSelf) entries.push_back({&devices[i], i, newPubs.count(devices[i].pub) > 0});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.isNew != b.isNew) return a.isNew;
    if (a.isNew) {
      if (a.device->addedAt != b.device->addedAt) return a.device->addedAt > b.device->addedAt;
    } else {
      const WallTime ta = a.device->lastSeen.value_or(a.device->addedAt);
      const WallTime tb = b.device->lastSeen.value_or(b.device->addedAt);
      if (ta != tb) return ta > tb;
    }
    return a.position < b.position;
  });
  std::vector<AccountDevice> out;
  for (const Entry& e : entries) out.push_back(*e.device);
  return out;
}

std::optional<DevicesRebaseline> DevicesRebaseline::fromDaemon(const std::optional<json::object>& reply) {
  if (!reply) return std::nullopt;
  DevicesRebaseline r;
  const std::optional<std::string> error = deviceString(*reply, "error");
  if (error == std::optional<std::string>("OTHER_ACCOUNT")) {
    r.otherAccount = true;
    return r;
  }
  if (error == std::optional<std::string>("LOG_CHANGED")) {
    r.logChanged = true;
    return r;
  }
  const auto labels = [&](const char* key) {
    std::vector<std::string> out;
    const json::value* list = deviceMember(*reply, key);
    if (!list || !list->is_array()) return out;
    for (const json::value& item : list->as_array()) {
      if (item.is_string()) {
        out.emplace_back(item.as_string());
      } else if (const json::object* o = item.if_object()) {
        if (auto label = deviceString(*o, "label")) out.push_back(*label);
      }
    }
    return out;
  };
  r.added = labels("added");
  r.removed = labels("removed");
  if (const json::value* head = deviceMember(*reply, "head"); head && head->is_object()) r.head = head->as_object();
  return r;
}

std::string deviceDetailLine(const AccountDevice& device, WallTime now, bool showKeyCode,
                             const std::function<std::string(WallTime, WallTime)>& relative) {
  std::string line = device.isMachine() ? "Computer" : "App";
  line += " · ";
  if (!device.lastSeen) {
    line += "added " + relative(device.addedAt, now);
  } else if (now - *device.lastSeen >= std::chrono::seconds(300)) {
    line += "last active " + relative(*device.lastSeen, now);
  } else {
    line += "active now";
  }
  if (showKeyCode && !device.fingerprint.empty()) {
    line += " · " + device.fingerprint.substr(0, device.fingerprint.find("·")) + "…";
  }
  return line;
}

std::string registerRefusalSentence(const std::string& code) {
  if (code == "TOO_MANY") {
    return "This device couldn’t join: your account has too many devices. Remove ones you no longer use.";
  }
  return "This device couldn’t join your account’s device list (" + code + ").";
}

}  // namespace corvane
