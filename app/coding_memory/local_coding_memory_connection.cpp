#include "app/coding_memory/local_coding_memory_connection.h"

#include "app/core/json_rules.h"
#include "app/ws/ws_conn.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace {

// The daemon connection under a memory connection. Closing keeps it until
// its close has completed.
class WsMemorySocket final : public CodingMemorySocket {
 public:
  explicit WsMemorySocket(std::shared_ptr<WsConn> conn) : conn_(std::move(conn)) {}
  ~WsMemorySocket() override { close(); }
  void connect() override { conn_->connect().ignore(); }
  Future<void> waitUntilReady(Duration timeout) override { return conn_->waitUntilReady(timeout); }
  Future<json::object> request(const std::string& type, json::object payload, Duration timeout) override {
    return conn_->request(type, std::move(payload), timeout);
  }
  void close() override {
    if (closing_) return;
    closing_ = true;
    Future<void> closing = conn_->close();
    closing.ignore();
    closing.onComplete([conn = conn_] {});
  }

 private:
  std::shared_ptr<WsConn> conn_;
  bool closing_ = false;
};

}  // namespace

LocalCodingMemoryConnection::LocalCodingMemoryConnection(const LocalCliEndpoint& endpoint,
                                                         std::function<bool()> ownerCheck,
                                                         std::shared_ptr<LocalDaemonTransport> transport,
                                                         std::string machineId, std::function<void()> onInvalidated)
    : LocalCodingMemoryConnection(
          [endpoint, transport = std::move(transport), machineId = std::move(machineId)](CodingMemorySocket::Hooks hooks) {
            WsConnParams p;
            p.kind = WsTransportKind::localPlaintext;
            p.localWsUri = endpoint.wsUri;
            p.machineId = machineId;
            p.localTransport = transport;
            p.localProtocolVersion = endpoint.protocolVersion;
            p.localToolClient = true;
            p.environment = "";
            p.credentialProvider = [](bool, std::optional<std::string>) { return Future<std::string>::ready(""); };
            p.onStatus = hooks.status;
            p.onSignedOut = hooks.authenticationFailed;
            p.onEvent = [](json::object) { return readyVoid(); };
            return std::make_unique<WsMemorySocket>(std::make_shared<WsConn>(std::move(p)));
          },
          std::move(ownerCheck), std::move(onInvalidated)) {}

LocalCodingMemoryConnection::LocalCodingMemoryConnection(SocketFactory socket, std::function<bool()> ownerCheck,
                                                         std::function<void()> onInvalidated)
    : ownerCheck_(std::move(ownerCheck)), onInvalidated_(std::move(onInvalidated)) {
  socket_ = socket({.status = lifetime_.guard([this](ConnectionStatus s) { statusChanged(s); }),
                    .authenticationFailed = lifetime_.guard([this](const std::string&) { invalidate(); })});
}

LocalCodingMemoryConnection::~LocalCodingMemoryConnection() {
  lifetime_.end();
  closed_ = true;
}

bool LocalCodingMemoryConnection::valid() const { return !closed_ && ownerCheck_ && ownerCheck_(); }

void LocalCodingMemoryConnection::check() {
  if (valid()) return;
  invalidate();
  throw CodingMemoryFailure("OWNER_CHANGED");
}

void LocalCodingMemoryConnection::statusChanged(ConnectionStatus status) {
  if (closed_) return;
  if (status != ConnectionStatus::connected) ++epoch_;
  notifyListeners();
}

void LocalCodingMemoryConnection::invalidate() {
  if (closed_) return;
  closed_ = true;
  ++epoch_;
  socket_->close();
  if (onInvalidated_) onInvalidated_();
  notifyListeners();
}

void LocalCodingMemoryConnection::dispose() {
  invalidate();
  ChangeNotifier::dispose();
}

Future<json::object> LocalCodingMemoryConnection::request(json::object payload) {
  check();
  if (!connectStarted_) {
    connectStarted_ = true;
    socket_->connect();
  }
  try {
    co_return co_await ask(std::move(payload));
  } catch (const WsRequestFailure& refused) {
    throw CodingMemoryFailure(refused.error());
  } catch (const WsRequestTimeout&) {
    throw CodingMemoryFailure("TIMEOUT");
  }
}

Future<json::object> LocalCodingMemoryConnection::ask(json::object payload) {
  auto ready = socket_->waitUntilReady(kReadyWithin);
  co_await lifetime_.guard(std::move(ready));
  check();
  const int64_t started = epoch_;
  payload["verb"] = "memory";
  auto asking = socket_->request("pair", std::move(payload), kReplyWithin);
  json::object reply = co_await lifetime_.guard(std::move(asking));
  check();
  if (epoch_ != started) throw CodingMemoryFailure("CONNECTION_CHANGED");
  if (json_rules::isTrue(json_rules::field(reply, "ok"))) co_return reply;
  const json::value& error = json_rules::field(reply, "error");
  throw CodingMemoryFailure(error.is_string() ? std::string(error.get_string()) : "MEMORY_UNAVAILABLE");
}

}  // namespace corvane
