// The machines state's view of the daemon connection pool: one connection
// per machine, asked for with its kind and settings, and the few things the
// state does with a connection. WsMachinePool puts the application's pool
// behind it; tests give a scripted one.
//
//   std::unique_ptr<MachinePool> pool = makeWsMachinePool(params);
//   std::shared_ptr<MachineConn> conn = pool->connFor(id, WsTransportKind::localPlaintext, options);
//   json::object reply = co_await conn->request("agents_list", payload, 10s);
//
// The pool hands back the same connection object while a machine's
// endpoint settings stay the same, so connections compare by pointer.
// UI loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/ws/ws_pool.h"

namespace corvane {

class MachineConn {
 public:
  virtual ~MachineConn() = default;
  // Fails with WsRequestFailure, WsRequestTimeout or the connection's own
  // failures, as WsConn::request.
  virtual Future<json::object> request(const std::string& type, json::object payload, Duration timeout) = 0;
  // With the connection layer's default time-out.
  Future<json::object> request(const std::string& type, json::object payload) {
    return request(type, std::move(payload), std::chrono::seconds(20));
  }
  // Fails with WsRequestTimeout("machine_select") after `timeout`.
  virtual Future<void> waitUntilReady(Duration timeout) = 0;
  // Ready with its socket open.
  virtual bool isReady() const = 0;
  virtual bool isClosed() const = 0;
  virtual bool trustedPipeMissing() const = 0;
  virtual WsTransportKind kind() const = 0;
  virtual void wake(const std::string& reason) = 0;
  virtual Future<void> forceReconnect() = 0;
  virtual Future<bool> sendTerminalFrame(const std::string& type, json::object payload) = 0;
  // One binary WebSocket message (an encoded terminal frame); true when sent.
  virtual Future<bool> sendTerminalBinary(std::string /*bytes*/) { return Future<bool>::ready(false); }
};

class MachinePool {
 public:
  virtual ~MachinePool() = default;
  // The machine's connection, connecting when new; a changed setting
  // replaces the old one.
  virtual std::shared_ptr<MachineConn> connFor(const std::string& machineId, WsTransportKind kind,
                                               ConnForOptions options) = 0;
  // The current connection, or null; never creates one.
  virtual std::shared_ptr<MachineConn> current(const std::string& machineId) const = 0;
  virtual Future<void> closeMachine(const std::string& machineId) = 0;
  virtual Future<void> closeAll() = 0;
};

using MachinePoolFactory = std::function<std::unique_ptr<MachinePool>(WsPoolParams)>;

// A daemon connection behind the interface (one wrapper per call).
std::shared_ptr<MachineConn> machineConnOver(std::shared_ptr<WsConn> conn);

// The application's connection pool (WsPool) behind the interface.
std::unique_ptr<MachinePool> makeWsMachinePool(WsPoolParams params);

}  // namespace corvane
