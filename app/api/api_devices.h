// The sign-in approval, pairing and devices family of API operations: phone
// sign-in codes, approving another device's sign-in, pairing, the daemon's
// device list and the account's device-key log.
//
//   ApiDevices devices(api);
//   std::optional<std::string> error = co_await devices.daemonRemoveDevice(pub);
//
// "Never fails" means any failure gives the neutral value named; these feed
// polls and retries. UI loop only; must not outlive its client.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "app/api/api_client.h"
#include "app/device_log/dev_log_records.h"

namespace corvane {

struct PhoneSignInCode {
  std::string code;
  Duration ttl;
};

struct PairResult {
  boost::json::object body;  // the reply's object body, else empty
  int status = 0;
};

struct AppendDeviceKeyResult {
  std::optional<std::string> error;  // none on 200
  std::optional<DevLogHead> head;
};

struct DeviceKeys {
  std::string acct;
  boost::json::array entries;
  DevLogHead head;
};

struct DismissDevicesOptions {
  bool baseline = false;
  bool confirm = false;
  std::optional<std::string> pub;
  std::optional<std::vector<std::string>> pubs;
};

class ApiDevices {
 public:
  explicit ApiDevices(ApiClient& client) : client_(client) {}

  // Never fails (none).
  Future<std::optional<PhoneSignInCode>> phoneSignInCode();
  Future<boost::json::object> signInLookup(std::string code);
  Future<void> approveSignIn(std::string code);
  Future<void> denySignIn(std::string code);
  // Not unwrapped; 60 s to receive; a 409 is routine for the log. Fails on
  // cancellation and network failures.
  Future<PairResult> pair(std::string code, std::shared_ptr<HttpCancelToken> cancelToken);
  // Never fails (none): the object body of a 200.
  Future<std::optional<boost::json::object>> daemonDevices();
  // Never fails (false).
  Future<bool> daemonDismissDevices(DismissDevicesOptions options);
  // None on success, else the service's error code or "HTTP_<status>";
  // "UNAVAILABLE" when the call failed.
  Future<std::optional<std::string>> daemonRemoveDevice(std::string pub);
  // None for 404; the object body of a 200; StateError "HTTP_<status>" else.
  Future<std::optional<boost::json::object>> daemonDeviceHistory();
  // Never fails (none). A 409 gives {"error": "OTHER_ACCOUNT"|"LOG_CHANGED"}.
  Future<std::optional<boost::json::object>> daemonRebaselineDevices(
      bool confirm, std::optional<boost::json::object> head = std::nullopt);
  // Never fails (none).
  Future<std::optional<DeviceKeys>> deviceKeys(int64_t since, std::optional<std::string> self = std::nullopt);
  Future<std::optional<AppendDeviceKeyResult>> appendDeviceKey(const DevLogEntry& entry);
  // Never fails (empty): the integer entries of `seen`.
  Future<std::map<std::string, int64_t>> deviceKeysSeen();
  // Never fails (empty); 5 s to receive.
  Future<boost::json::array> deviceAcks(int64_t since);
  Future<bool> postDeviceAck(const DevAck& ack);

 private:
  ApiClient& client_;
};

}  // namespace corvane
