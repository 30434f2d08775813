// What the application state uses of a viewer device's own keys and its
// signed device log: the key store (this viewer's identity and the pinned
// keys of machines), the log (registration, refresh, the listing and the
// user's actions on it) and the services that make them. A desktop with
// its own daemon has none of these.
//
//   ViewerServices viewer{.keyStore = keys, .makeDeviceLog = makeLog};
//   std::optional<std::string> key = co_await viewer.keyStore->peer(machineId);
//   std::map<std::string, int64_t> removed = removedMachinesOf(document);
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/device_log/dev_log_history.h"
#include "app/device_log/dev_log_records.h"
#include "app/device_log/dev_log_removal.h"
#include "ui/foundation/future.h"

namespace corvane {

// This viewer's Ed25519 key pair (raw bytes).
struct ViewerIdentity {
  std::string seed;
  std::string publicKey;
};

class ViewerKeyStore {
 public:
  virtual ~ViewerKeyStore() = default;
  // The stored device log document; none when there is none.
  virtual Future<std::optional<boost::json::value>> deviceLog() = 0;
  virtual Future<std::optional<ViewerIdentity>> identity() = 0;
  // The machine's pinned peer key, or none.
  virtual Future<std::optional<std::string>> peer(std::string machineId) = 0;
  virtual Future<void> forgetIdentity() = 0;
};

// An active device of the log.
struct DevLogMember {
  std::string pub;
  std::string kind;  // "machine" or "viewer"
  std::string machineId;
  std::string label;
  int64_t addedAt = 0;  // milliseconds
  int64_t seq = 0;
};

struct DeviceLogRow {
  DevLogMember member;
  std::string fingerprint;
  bool isSelf = false;
  bool pending = false;
  bool suspended = false;
  std::optional<std::string> confirmedOn;  // the confirming device's label
};

struct DeviceLogListing {
  std::vector<DeviceLogRow> rows;  // in sequence order
  std::optional<std::string> freezeReason;  // set while the log is frozen
  std::vector<std::string> frozenPeers;     // labels
  std::vector<std::string> pending;         // pubs
  int64_t joinedSeq = 0;                    // 0 when unknown
  std::vector<std::string> baseline;        // pubs
  bool baselineSeen = true;
  boost::json::array departed;  // the departed records as the log keeps them
  std::optional<std::string> registerError;
};

enum class DeviceLogRegistration { active, frozen, missing, registered };

struct DeviceLogRebaseline {
  std::vector<std::string> added;    // device labels
  std::vector<std::string> removed;  // device labels
  std::optional<DevLogHead> head;
  bool otherAccount = false;
  bool logChanged = false;
};

class ViewerDeviceLog {
 public:
  virtual ~ViewerDeviceLog() = default;
  // Concurrent calls share one registration.
  virtual Future<DeviceLogRegistration> ensureRegistered() = 0;
  // Rereads the log; concurrent calls share one; never fails.
  virtual Future<void> refresh() = 0;
  virtual Future<DeviceLogListing> list() = 0;
  virtual Future<bool> dismiss(bool confirm, std::optional<std::string> pub,
                               std::optional<std::vector<std::string>> pubs) = 0;
  virtual Future<void> seeBaseline() = 0;
  // None when removed, else an error code.
  virtual Future<std::optional<std::string>> remove(std::string pub) = 0;
  virtual Future<std::optional<DeviceLogRebaseline>> rebaseline(bool confirm, std::optional<DevLogHead> head) = 0;
  virtual Future<DeviceLogHistory> history() = 0;
};

// The service's entries after a sequence number, with its head.
struct DevLogBatch {
  std::string acct;
  boost::json::array entries;
  DevLogHead head;
};

struct DevLogAppended {
  std::optional<std::string> error;  // none when appended
  std::optional<DevLogHead> head;
};

// What the log calls back: the service's entries and acknowledgements, this
// device's label, and what it found.
struct ViewerDeviceLogCalls {
  std::function<Future<std::optional<DevLogBatch>>(int64_t since)> readEntries;  // none on failure
  std::function<Future<std::optional<DevLogAppended>>(DevLogEntry entry)> appendEntry;
  std::function<Future<boost::json::array>(int64_t since)> readAcks;
  std::function<Future<bool>(DevAck ack)> postAck;
  std::function<std::string()> deviceLabel;
  std::function<void(const DevLogMember&)> memberJoined;
  std::function<void(const DeviceRemovalNotice&)> removalNotice;
  std::function<void()> removedHere;
  std::function<void()> changed;
};

struct ViewerServices {
  std::shared_ptr<ViewerKeyStore> keyStore;
  std::function<std::shared_ptr<ViewerDeviceLog>(ViewerKeyStore&, ViewerDeviceLogCalls)> makeDeviceLog;
  // Hands the log to the direct link, so that linking by password records into it.
  std::function<void(std::shared_ptr<ViewerDeviceLog>)> giveDirectLink;
};

// The machines a "remove" entry of kind "machine" in the stored document's
// `recent` or `looseRemoved` took out and that are not active members now,
// each with the highest sequence number of its removal; empty for a
// document without a state.
std::map<std::string, int64_t> removedMachinesOf(const std::optional<boost::json::value>& document);

}  // namespace corvane
