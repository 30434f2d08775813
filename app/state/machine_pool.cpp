#include "app/state/machine_pool.h"

#include <map>

namespace corvane {

namespace {

class WsMachineConn final : public MachineConn {
 public:
  explicit WsMachineConn(std::shared_ptr<WsConn> conn) : conn_(std::move(conn)) {}
  Future<json::object> request(const std::string& type, json::object payload, Duration timeout) override {
    return conn_->request(type, std::move(payload), timeout);
  }
  Future<void> waitUntilReady(Duration timeout) override { return conn_->waitUntilReady(timeout); }
  bool isReady() const override { return conn_->isReady(); }
  bool isClosed() const override { return conn_->isClosed(); }
  bool trustedPipeMissing() const override { return conn_->trustedPipeMissing(); }
  WsTransportKind kind() const override { return conn_->kind(); }
  void wake(const std::string& reason) override { conn_->wake(reason); }
  Future<void> forceReconnect() override { return conn_->forceReconnect(); }
  Future<bool> sendTerminalFrame(const std::string& type, json::object payload) override {
    return conn_->sendTerminalFrame(type, std::move(payload));
  }
  Future<bool> sendTerminalBinary(std::string bytes) override { return conn_->sendTerminalBinary(std::move(bytes)); }
  const WsConn* raw() const { return conn_.get(); }

 private:
  std::shared_ptr<WsConn> conn_;
};

class WsMachinePool final : public MachinePool {
 public:
  explicit WsMachinePool(WsPoolParams params) : pool_(std::move(params)) {}
  std::shared_ptr<MachineConn> connFor(const std::string& machineId, WsTransportKind kind,
                                       ConnForOptions options) override {
    return wrap(machineId, pool_.connFor(machineId, kind, std::move(options)));
  }
  std::shared_ptr<MachineConn> current(const std::string& machineId) const override {
    return const_cast<WsMachinePool*>(this)->wrap(machineId, pool_[machineId]);
  }
  Future<void> closeMachine(const std::string& machineId) override {
    wrapped_.erase(machineId);
    return pool_.closeMachine(machineId);
  }
  Future<void> closeAll() override {
    wrapped_.clear();
    return pool_.closeAll();
  }

 private:
  // One wrapper per connection, so that wrappers compare like connections.
  std::shared_ptr<MachineConn> wrap(const std::string& machineId, std::shared_ptr<WsConn> conn) {
    if (!conn) return nullptr;
    auto it = wrapped_.find(machineId);
    if (it != wrapped_.end() && it->second->raw() == conn.get()) return it->second;
    auto made = std::make_shared<WsMachineConn>(std::move(conn));
    wrapped_[machineId] = made;
    return made;
  }

  WsPool pool_;
  std::map<std::string, std::shared_ptr<WsMachineConn>> wrapped_;
};

}  // namespace

std::shared_ptr<MachineConn> machineConnOver(std::shared_ptr<WsConn> conn) {
  return conn ? std::make_shared<WsMachineConn>(std::move(conn)) : nullptr;
}

std::unique_ptr<MachinePool> makeWsMachinePool(WsPoolParams params) {
  return std::make_unique<WsMachinePool>(std::move(params));
}

}  // namespace corvane
