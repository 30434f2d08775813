// The desk devices of each of the account's own computers, as each
// computer's daemon reports them ("corvane_devices_list", or pushed in
// "corvane_devices_changed" and "dial_status"). A host's record is replaced
// on every change; statuses older than the one held (by revision) are
// dropped.
//
//   hosts.reconcile(fresh);                 // from the machine table
//   hosts.receive("m1", status, revision);  // a read or a push
//   if (const DeviceHost* h = hosts.host("m1"); h && h->loaded) ...
//
// UI loop only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "ui/foundation/change_notifier.h"

namespace corvane {

inline constexpr char kLinkToManageDevices[] = "Link this computer in Machines to manage its devices.";

struct DeviceHost {
  std::string machineId;
  std::string name;
  bool local = false;
  // Connected, not offline and linked.
  bool reachable = false;
  // A device list arrived since it last became reachable.
  bool loaded = false;
  boost::json::object status;  // the dial status last received; empty until then
  std::optional<std::string> note;
  std::optional<int64_t> revision;
  bool operator==(const DeviceHost&) const = default;
};

class DeviceHosts final : public ChangeNotifier {
 public:
  const DeviceHost* host(const std::string& machineId) const;
  const std::vector<DeviceHost>& hosts() const { return hosts_; }
  // Ignored for an unknown or unreachable host and for an older revision.
  void receive(const std::string& machineId, boost::json::object status, std::optional<int64_t> revision = std::nullopt);
  // A kept host's failure note survives a fresh host without a note.
  void reconcile(const std::vector<DeviceHost>& fresh);
  void failed(const std::string& machineId, std::string text);
  void clear();

 private:
  DeviceHost* find(const std::string& machineId);
  std::vector<DeviceHost> hosts_;
};

}  // namespace corvane
