#include "app/ws/ws_pool.h"

#include <algorithm>

namespace corvane {

namespace {

// A connection's close cannot finish once it is destroyed, so the pool keeps
// a connection it lets go until its close has completed.
Future<void> closeAndRelease(std::shared_ptr<WsConn> conn) {
  Future<void> closing = conn->close();
  closing.onComplete([conn] {});
  return closing;
}

}  // namespace

WsPool::WsPool(WsPoolParams params) : s_(std::make_shared<State>()) { s_->p = std::move(params); }

bool WsPool::State::isCurrent(const std::string& machineId, const WsConn* conn) const {
  for (const auto& [id, c] : connections) {
    if (id == machineId) return c.get() == conn;
  }
  return false;
}

std::shared_ptr<WsConn> WsPool::connFor(const std::string& machineId, WsTransportKind kind, ConnForOptions options) {
  std::string key = endpointKeyFor(kind, s_->p.serviceWsBase, s_->p.environment, options.localWsUri,
                                   options.fixedReconnectDelay, kind == WsTransportKind::localPlaintext && options.trustedLocal);
  auto it = std::find_if(s_->connections.begin(), s_->connections.end(), [&](const auto& e) { return e.first == machineId; });
  if (it != s_->connections.end()) {
    if (it->second->endpointKey() == key && !it->second->isClosed()) return it->second;
    auto old = std::move(it->second);
    s_->connections.erase(it);
    closeAndRelease(std::move(old)).ignore();
  }
  // The callbacks reach the owner only while this is the machine's current
  // connection (compared by address; the pool holds the connection).
  auto holder = std::make_shared<const WsConn*>(nullptr);
  WsConnParams cp;
  cp.credentialProvider = s_->p.credentialProvider;
  cp.environment = s_->p.environment;
  cp.localTransport = s_->p.localTransport;
  cp.localWsUri = options.localWsUri;
  cp.machineId = machineId;
  cp.kind = kind;
  cp.serviceWsBase = s_->p.serviceWsBase;
  cp.fixedReconnectDelay = options.fixedReconnectDelay;
  cp.localProtocolVersion = options.localProtocolVersion;
  cp.trustedLocal = kind == WsTransportKind::localPlaintext && options.trustedLocal;
  cp.random = s_->p.random;
  if (kind == WsTransportKind::cloudE2ee) {
    cp.relayCodecs = s_->p.relayCodecs;
    cp.relayRootCertificatesPem = s_->p.relayRootCertificatesPem;
  }
  cp.onStatus = [weak = std::weak_ptr<State>(s_), machineId, holder](ConnectionStatus s) {
    auto st = weak.lock();
    if (st && st->isCurrent(machineId, *holder) && st->p.onStatus) st->p.onStatus(machineId, s);
  };
  cp.onEvent = [weak = std::weak_ptr<State>(s_), machineId, holder](json::object frame) -> Future<void> {
    auto st = weak.lock();
    if (!st || !st->isCurrent(machineId, *holder) || !st->p.onEvent) return readyVoid();
    return st->p.onEvent(machineId, std::move(frame));
  };
  cp.onLocalFailure = [weak = std::weak_ptr<State>(s_), machineId, holder](int code, const std::string& message) {
    auto st = weak.lock();
    if (st && st->isCurrent(machineId, *holder) && st->p.onLocalFailure) st->p.onLocalFailure(machineId, code, message);
  };
  cp.onSignedOut = [weak = std::weak_ptr<State>(s_), machineId, holder](const std::string& message) {
    auto st = weak.lock();
    if (st && st->isCurrent(machineId, *holder) && st->p.onSignedOut) st->p.onSignedOut(message);
  };
  auto conn = std::make_shared<WsConn>(std::move(cp));
  *holder = conn.get();
  conn->setOnBinary([weak = std::weak_ptr<State>(s_), machineId, holder](std::string bytes) -> Future<void> {
    auto st = weak.lock();
    if (!st || !st->isCurrent(machineId, *holder) || !st->p.onBinary) return readyVoid();
    return st->p.onBinary(machineId, std::move(bytes));
  });
  s_->connections.emplace_back(machineId, conn);
  conn->connect().ignore();
  return conn;
}

std::shared_ptr<WsConn> WsPool::operator[](const std::string& machineId) const {
  for (const auto& [id, c] : s_->connections) {
    if (id == machineId) return c;
  }
  return nullptr;
}

Future<void> WsPool::closeMachine(const std::string& machineId) {
  auto it = std::find_if(s_->connections.begin(), s_->connections.end(), [&](const auto& e) { return e.first == machineId; });
  if (it == s_->connections.end()) co_return;
  auto conn = std::move(it->second);
  s_->connections.erase(it);
  co_await conn->close();
}

Future<void> WsPool::closeAll() {
  auto copy = std::move(s_->connections);
  s_->connections.clear();
  std::vector<Future<void>> closes;
  for (auto& [id, c] : copy) closes.push_back(closeAndRelease(c));
  return whenAll(std::move(closes));
}

std::vector<std::string> WsPool::machineIds() const {
  std::vector<std::string> ids;
  for (const auto& [id, c] : s_->connections) ids.push_back(id);
  return ids;
}

}  // namespace corvane
