// The machine-linking client interface: link a machine of the account by its
// remote password, and show, set or clear this computer's remote password.
// Failures come back as `error` texts inside the results.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

struct CliLinkConnectResult {
  std::optional<std::string> error;
  std::optional<std::string> machineId;
};

struct RemotePasswordStatus {
  std::optional<std::string> error;
  bool hasPassword = false;
  std::optional<std::string> fingerprint;
  std::optional<WallTime> setAt;
};

struct RemotePasswordSetResult {
  std::optional<std::string> error;
  std::optional<std::string> fingerprint;
};

class PeerLinkClient {
 public:
  virtual ~PeerLinkClient() = default;
  virtual Future<CliLinkConnectResult> connect(std::string machineId, std::string password,
                                               std::optional<std::string> displayName = std::nullopt,
                                               std::function<void(const std::string& stage)> onStage = nullptr) = 0;
  virtual Future<RemotePasswordStatus> remotePasswordStatus() = 0;
  virtual Future<RemotePasswordSetResult> setRemotePassword(std::string password) = 0;
  // None on success, else the error text.
  virtual Future<std::optional<std::string>> clearRemotePassword() = 0;
};

}  // namespace corvane
