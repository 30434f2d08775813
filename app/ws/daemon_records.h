// What the daemon writes for its clients and this computer's identity:
// the computer id, the daemon record file of a port (its private pipe and
// loopback port) and the `daemon-token` proof key. Files are read anew on
// every use, only as regular files (never through a link) and with size
// caps; every reader answers none rather than fail.
//
//   auto dir = defaultDaemonDataDir(env);
//   if (auto rec = readDaemonPipeRecord(*dir, 18473)) use(rec->pipe, rec->token);
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/platform/environment.h"
#include "ui/foundation/future.h"

namespace corvane {

struct DaemonPipeRecord {
  std::string pipe;    // \\.\pipe\corvane-<pipeId>
  std::string pipeId;  // 32 lower-case hex digits
  std::string token;   // 32 bytes
};

// Trimmed, lower case, without "-"; accepted only as 16 to 64 hex digits.
std::optional<std::string> normalizeComputerId(const std::optional<std::string>& value);

// The user's home folder (HOME), none when unset or empty.
std::optional<std::string> homeFolder(const Environment& env);

// ADAPTER_DATA_DIR when set and not empty, else ~/.corvane/cli/data.
std::optional<std::string> defaultDaemonDataDir(const Environment& env);

// "daemon-<port>.json" in the data folder.
std::string daemonRecordPath(const std::string& dataDir, int port);

std::optional<DaemonPipeRecord> readDaemonPipeRecord(const std::string& dataDir, int port);
std::optional<int> readDaemonTcpPort(const std::string& dataDir, int port);
// 64 lower-case hex digits and at most one line feed, as 32 bytes.
std::optional<std::string> readDaemonToken(const std::string& path);

// At most `limit` bytes of a regular file opened without following a link;
// none for a link, a folder, a missing file, a failure or a larger file.
std::optional<std::string> readRegularFile(const std::string& path, size_t limit);

// This computer's id: ADAPTER_COMPUTER_ID, else the computer-id file in the
// per-user .corvane folder. The environment is captured at construction.
class LocalMachineIdentity {
 public:
  // Throws std::logic_error "Could not resolve the current user home
  // directory" when there is no home folder.
  explicit LocalMachineIdentity(const Environment& env);
  static std::string defaultComputerIdPath(const Environment& env);
  Future<std::optional<std::string>> computerId() const;
  const FakeEnvironment& environment() const { return env_; }

 private:
  FakeEnvironment env_;  // a copy of the variables
  std::string computerIdPath_;
};

}  // namespace corvane
