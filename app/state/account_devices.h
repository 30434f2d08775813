// The account's device list as the daemon reports it: every device that
// holds a key on the account (computers with a daemon, and apps), this
// device among them, the devices that left, a key that took this
// computer's place, and the views the device screens and notices use.
//
//   std::optional<AccountDevices> list = AccountDevices::fromDaemon(reply);   // the GET /api/devices object
//   for (const AccountDevice& d : list->listed(newPubs)) show(d, deviceDetailLine(d, now, false, relative));
//
// The readers never fail on malformed entries (they drop them); a
// millisecond time outside the range of a date-time throws
// AccountDevicesReadError.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/device_log/viewer_device_log.h"
#include "app/platform/failure.h"
#include "ui/foundation/clock.h"

namespace corvane {

class AccountDevicesReadError : public Failure {
 public:
  using Failure::Failure;
};

struct AccountDevice {
  std::string pub;
  std::string label;
  std::string kind;       // "machine" for a computer with a daemon
  std::string machineId;  // empty when absent
  WallTime addedAt{};
  std::string fingerprint;  // groups separated by "·"
  bool isSelf = false;
  std::optional<WallTime> lastSeen;
  std::optional<int64_t> seq;
  bool pending = false;
  bool suspended = false;
  std::optional<std::string> confirmedOn;

  bool isMachine() const { return kind == "machine"; }
  // None when `pub`, `label`, `kind`, `fingerprint` or `addedAt` is missing
  // or of another type.
  static std::optional<AccountDevice> fromDaemon(const boost::json::value& json);
  static AccountDevice fromRow(const DeviceLogRow& row);
};

// Another key that holds this computer's place.
struct DeviceConflict {
  std::string pub;
  std::string label;
  std::string fingerprint;
  bool afterJoin = false;
  static std::optional<DeviceConflict> fromJson(const boost::json::value& json);
};

// A device that left the account and is still to be acknowledged.
struct DepartedDevice {
  std::string pub;
  std::string label;
  std::string kind;
  std::string machineId;
  std::string fingerprint;
  int64_t addedAt = 0;
  int64_t removedAt = 0;  // milliseconds
  std::string removedBy;  // the remover's pub
  std::string removedByLabel;
  bool selfRemoved = false;
  // Drops entries that lack a field or have a kind other than "machine" or "viewer".
  static std::vector<DepartedDevice> listFromJson(const boost::json::value& json);
};

struct AccountDevices {
  std::vector<AccountDevice> devices;
  std::optional<std::string> freezeReason;
  std::vector<std::string> frozenPeers;
  std::vector<std::string> pending;
  std::optional<int64_t> joinedSeq;
  bool baselineSeen = true;
  std::optional<std::vector<std::string>> baselinePubs;
  std::optional<DeviceConflict> conflict;
  std::vector<std::string> departedPubs;
  std::optional<std::string> registerError;

  // None for none.
  static std::optional<AccountDevices> fromDaemon(const std::optional<boost::json::object>& json);
  // A viewer's own log; it never carries a conflict.
  static AccountDevices fromListing(const DeviceLogListing& listing);
  AccountDevices withLastSeen(const std::map<std::string, int64_t>& lastSeen) const;

  std::optional<AccountDevice> self() const;
  bool frozen() const { return freezeReason.has_value() || !frozenPeers.empty(); }
  // The devices there before this one joined; never this device.
  std::vector<AccountDevice> baseline() const;
  // Apps (not this one) last seen more than 90 days before `now`.
  std::vector<AccountDevice> unused(WallTime now) const;
  // Trimmed labels that two or more devices carry.
  std::set<std::string> sharedNames() const;
  // The devices but this one: new ones first (latest added first), then by
  // latest activity, then in list order.
  std::vector<AccountDevice> listed(const std::set<std::string>& newPubs) const;
};

// A rebaseline of the device list: its preview or its outcome.
struct DevicesRebaseline {
  std::vector<std::string> added;    // device labels
  std::vector<std::string> removed;  // device labels
  std::optional<boost::json::object> head;
  bool otherAccount = false;  // the list now belongs to another account
  bool logChanged = false;    // the list changed since the preview
  // {added, removed, head} or {"error": "LOG_CHANGED"|"OTHER_ACCOUNT"}; none for none.
  static std::optional<DevicesRebaseline> fromDaemon(const std::optional<boost::json::object>& json);
  static DevicesRebaseline fromViewer(const DeviceLogRebaseline& result);
};

// The integer entries of an object from pub to milliseconds.
std::map<std::string, int64_t> parseLastSeen(const boost::json::value& json);

// "Computer · last active 3 days ago · AB12…" (relative texts from `relative`,
// given a past time and now, e.g. "3 days ago").
std::string deviceDetailLine(const AccountDevice& device, WallTime now, bool showKeyCode,
                             const std::function<std::string(WallTime at, WallTime now)>& relative);

std::string registerRefusalSentence(const std::string& code);

}  // namespace corvane
