// The machines family of the application state: what the state core asks
// of it (daemon readiness, the machine list, the local machine, and its
// part of the sign-in epoch and the account clear). The machines state
// fills it in (MachinesState, machines_state.h).
//
//   MachinesFamily& m = app.machinesFamily();
//   co_await m.ensureDaemonReady();
//   co_await m.refreshMachines();
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/machine.h"
#include "app/state/account_devices.h"
#include "app/ws/local_cli_discovery.h"
#include "ui/foundation/future.h"

namespace corvane {

class AppNotifier;

inline constexpr char kDaemonDidNotStart[] =
    "The local Corvane daemon did not start. Try running `corvane start` yourself, then reopen the app.";

class MachinesFamily {
 public:
  virtual ~MachinesFamily() = default;
  // Called once by the state object's constructor.
  virtual void attach(AppNotifier& /*app*/) {}

  // The sign-in epoch moves on: stop the machine recovery; forget the
  // inventory error, the pending re-read, the settled and listed flags and
  // the tables of pending machine edits and refreshes.
  virtual void stopRecovery() {}
  virtual void resetForNewEpoch() {}
  virtual void clearDeviceNotices() {}

  // The account clear, in the order the state object calls them.
  virtual void stopRetries() {}            // offline, pane and link retries, trust settles
  virtual void stopTimersAndWatches() {}   // supervision, safety net, re-reads, deaf watch
  // Takes the connection pool and forgets the machines; the pool's close
  // when there was one.
  virtual std::optional<Future<void>> takePoolAndForgetMachines() { return std::nullopt; }
  virtual void stopWakeFollowers() {}
  virtual void forgetSelections() {}       // auto-connected, selected, mismatches, link prompts

  // The window hid or showed again; the application came back to the
  // foreground (refresh the device log, reset the deaf watch, re-read).
  virtual void pauseBackgroundRereads() {}
  virtual void resumeBackgroundRereads() {}
  virtual void returnedToForeground() {}

  virtual void ensurePool() {}
  // Fails with the daemon's sentence when it cannot be made ready.
  virtual Future<void> ensureDaemonReady() = 0;
  // Reads the account's machines; fails when they cannot be read.
  virtual Future<void> refreshMachines() = 0;
  virtual Future<void> followLocalMachineIdThenDesk() { return readyVoid(); }
  virtual void syncPendingDevices() {}
  // The machine id of the local machine state, if any.
  virtual std::optional<std::string> localMachineId() const = 0;
  virtual const std::vector<Machine>& machines() const = 0;
  // Whether a connection pool exists (the account's devices can be read).
  virtual bool hasPool() const { return false; }
  // The account's devices; none when the list is empty or cannot be read.
  virtual Future<std::optional<AccountDevices>> loadAccountDevices() {
    return Future<std::optional<AccountDevices>>::ready(std::nullopt);
  }
};

// The sentence of a daemon that answers but is not ready.
std::string daemonNotReadyText(const LocalCliProbe& probe);

}  // namespace corvane
