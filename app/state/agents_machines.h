// What the agents state asks of the machines state: the facts of a machine
// in the machine table, its daemon connection, and the machine operations
// that agent events and actions start. The machines state implements it;
// tests give a small fake.
//
//   std::optional<AgentMachineFacts> m = machines.facts("machine-1");
//   if (!m) return;                       // not in the machine table
//   auto opening = machines.conn("machine-1");
//   std::shared_ptr<WsConn> conn = co_await opening;
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/machine.h"
#include "app/ws/ws_conn.h"
#include "ui/foundation/future.h"

namespace corvane {

struct AgentMachineFacts {
  std::string displayName;
  bool thisComputer = false;
  bool localEndpoint = false;  // served by a local endpoint
  bool ownDaemon = false;      // this computer's own daemon
  bool shared = false;         // another account's machine, view-only
  std::optional<MachineShare> share;  // reached the user through a share
  bool connected = false;
  std::optional<bool> nodeOnline;
  bool needsLink = false;

  bool local() const { return thisComputer || localEndpoint; }
};

class AgentsMachines {
 public:
  virtual ~AgentsMachines() = default;

  // None when the machine is not in the machine table.
  virtual std::optional<AgentMachineFacts> facts(const std::string& machineId) const = 0;
  virtual bool hasPool() const = 0;
  // The machine's connection; fails with the connection layer's refusal.
  virtual Future<std::shared_ptr<WsConn>> conn(const std::string& machineId) = 0;
  // The pool's current connection, if any; never makes one.
  virtual std::shared_ptr<WsConn> currentConn(const std::string& machineId) const = 0;

  // Machine operations started by agent events; the least versions do nothing.
  virtual void reloadMachineData(const std::string& /*machineId*/) {}  // forced
  virtual void healLocalMachine(const std::string& /*machineId*/, const std::string& /*reason*/) {}
  virtual void rereadMachinesInBackground() {}                        // forced
  virtual void refreshMachines() {}
  virtual Future<void> applyNodeStatus(const std::string& /*machineId*/, bool /*online*/) { return readyVoid(); }
  virtual void markDisconnected(const std::string& /*machineId*/) {}
  virtual void noteSharingEnded(const std::string& /*machineId*/) {}
  virtual void sharesChanged() {}
  virtual void stopOfflineRetry(const std::string& /*machineId*/) {}
  // The refusal text of a machine selection for the machine.
  virtual std::string machineSelectErrorText(const std::string& code, const std::string& machineName) const {
    return "Could not select " + machineName + ": " + code;
  }
};

}  // namespace corvane
