#include "app/ws/ws_conn.h"

#include <boost/json/serialize.hpp>
#include <cmath>

#include "app/http/url.h"
#include "app/http/ws_client.h"
#include "app/logging/app_log.h"
#include "app/ws/local_daemon_transport.h"
#include "app/ws/loopback_web_socket.h"
#include "app/ws/pipe_failure.h"

namespace corvane {

namespace {

constexpr const char* kPipeUnavailable = "The local daemon pipe is unavailable";

json::object normalisedPayload(const json::object& frame) {
  auto* p = frame.if_contains("payload");
  if (!p || p->is_null() || !p->is_object()) return {};
  return p->get_object();
}

std::string stringField(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

std::string describe(std::exception_ptr e) { return describeException(e); }

}  // namespace

std::string toString(WsTransportKind kind) {
  return kind == WsTransportKind::localPlaintext ? "WsTransportKind.localPlaintext" : "WsTransportKind.cloudE2ee";
}

Duration reconnectDelay(int64_t n, double r) {
  int64_t e = std::clamp<int64_t>(n - 1, 0, 5);
  int64_t base = std::min<int64_t>(1000LL << e, 30000);
  return milliseconds(base / 2 + static_cast<int64_t>(std::llround(r * base / 2.0)));
}

Duration WsConn::parkedRecheckAfter(int64_t rechecks) {
  int64_t m = std::clamp<int64_t>(rechecks, 0, 5);
  return seconds(std::min<int64_t>(30LL << m, 900));
}

WsConn::LargeFrameDecoder& WsConn::decodeLargeFrame() {
  static LargeFrameDecoder decoder = [](std::string text) -> Future<std::optional<json::value>> {
    return runInBackground([text = std::move(text)] { return decodeOrNull(text); });
  };
  return decoder;
}

WsConn::WsConn(WsConnParams params) : p_(std::move(params)), rng_(std::random_device{}()) {}

WsConn::~WsConn() = default;

double WsConn::nextRandom() {
  if (p_.random) return p_.random();
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
}

std::string endpointKeyFor(WsTransportKind kind, const std::string& serviceWsBase, const std::string& environment,
                           const std::optional<std::string>& localWsUri, std::optional<Duration> fixedReconnectDelay,
                           bool trustedLocal) {
  if (kind == WsTransportKind::cloudE2ee) return "cloud:" + serviceWsBase + ":" + environment;
  std::string key = "local:" + localWsUri.value_or("") + ":";
  key += fixedReconnectDelay ? std::to_string(std::chrono::duration_cast<milliseconds>(*fixedReconnectDelay).count())
                             : "backoff";
  if (trustedLocal) key += ":trusted";
  return key;
}

std::string WsConn::endpointKey() const {
  return endpointKeyFor(p_.kind, p_.serviceWsBase, p_.environment, p_.localWsUri, p_.fixedReconnectDelay,
                        p_.trustedLocal);
}

bool WsConn::trustedPipeMissing() const {
  return p_.trustedLocal && p_.localTransport && p_.localTransport->trustedRoutesUnavailable() && !viaPipe_;
}

void WsConn::report(ConnectionStatus s) {
  if (p_.onStatus) p_.onStatus(s);
}

// ---- requests and sending -------------------------------------------------

Future<json::object> WsConn::request(const std::string& type, json::object payload, Duration timeout) {
  std::string id = newRequestId();
  Completer<json::object> completer;
  SleepAwareTimer timer(timeout, lifetime_.guard([this, id, type] {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    auto c = it->second.completer;
    pending_.erase(it);
    std::erase_if(frameQueue_, [&](const json::object& f) {
      return stringField(normalisedPayload(f), "requestId") == id;
    });
    if (!c.isCompleted()) c.fail(WsRequestTimeout(type));
  }));
  pending_.emplace(id, PendingRpc{completer, std::move(timer)});
  auto result = completer.future();
  // Lines the log would drop are not made (their summaries cost more than
  // the request).
  if (worthLogging(type) && appLog().records(AppLogLevel::Warn)) {
    if (appLog().records(AppLogLevel::Debug)) appLog().debug("ws", "→ " + type + " " + summariseForLog(payload));
    result.onComplete([result, type] {
      if (result.hasError()) {
        auto e = result.error();
        appLog().record(expectedRefusal(e) ? AppLogLevel::Debug : AppLogLevel::Warn, "ws", "← " + type + " failed",
                        describe(e));
      } else if (appLog().records(AppLogLevel::Debug)) {
        appLog().debug("ws", "← " + type + " " + summariseForLog(result.value()));
      }
    });
  }
  payload["requestId"] = id;
  json::object frame;
  frame["type"] = type;
  frame["payload"] = std::move(payload);
  if (ready_) {
    sendRpcFrame(std::move(frame), id, type).ignore();
  } else {
    frameQueue_.push_back(std::move(frame));
  }
  return result;
}

Future<bool> WsConn::enqueueFrame(json::object frame, std::function<void(std::exception_ptr)> onFailure,
                                  bool requireReady) {
  // A step reached after this connection's end sends nothing.
  return sendChain_.run(lifetime_.guard(
      [this, frame = std::move(frame), onFailure, requireReady]() -> Future<bool> {
        if (requireReady && !isReady()) return Future<bool>::ready(false);
        try {
          sendFrameNow(frame);
          return Future<bool>::ready(true);
        } catch (...) {
          if (onFailure) onFailure(std::current_exception());
          return Future<bool>::ready(false);
        }
      },
      Future<bool>::ready(false)));
}

void WsConn::sendFrameNow(const json::object& frame) {
  auto* type = frame.if_contains("type");
  if (!type || !type->is_string()) throw WsStateError("frame has no type");
  json::object out;
  out["type"] = *type;
  out["payload"] = normalisedPayload(frame);
  if (!channel_) throw WsStateError("WS is not connected");
  if (codec_) {
    auto encoded = codec_->encodeFrameText(out);
    if (!encoded) throw WsStateError("E2EE session is not ready for " + std::string(type->get_string()));
    channel_->send({false, std::move(*encoded)});
    return;
  }
  channel_->send({false, json::serialize(out)});
}

Future<void> WsConn::sendRpcFrame(json::object frame, std::string id, std::string type) {
  auto remembered = std::make_shared<std::exception_ptr>();
  // Calls with temporaries are made outside co_await expressions.
  auto sending = enqueueFrame(std::move(frame), [remembered](std::exception_ptr e) { *remembered = e; }, false);
  bool sent = co_await lifetime_.guard(std::move(sending));
  if (sent) co_return;
  auto it = pending_.find(id);
  if (it == pending_.end()) co_return;
  auto entry = std::move(it->second);
  pending_.erase(it);
  entry.timer.cancel();
  if (entry.completer.isCompleted()) co_return;
  if (*remembered) {
    entry.completer.completeError(*remembered);
  } else {
    entry.completer.fail(WsStateError("WS request could not be sent: " + type));
  }
}

Future<void> WsConn::sendFrame(json::object frame) {
  auto sending = enqueueFrame(std::move(frame), nullptr, false);
  co_await sending;
}

Future<bool> WsConn::sendTerminalFrame(const std::string& type, json::object payload) {
  json::object frame;
  frame["type"] = type;
  frame["payload"] = std::move(payload);
  return enqueueFrame(std::move(frame), nullptr, true);
}

Future<bool> WsConn::sendTerminalBinary(std::string bytes) {
  return sendChain_.run(lifetime_.guard(
      [this, bytes = std::move(bytes)]() -> Future<bool> {
        if (!isReady()) return Future<bool>::ready(false);
        try {
          if (codec_) {
            auto encoded = codec_->encodeBinary(bytes);
            if (!encoded) return Future<bool>::ready(false);
            channel_->send({true, std::move(*encoded)});
            return Future<bool>::ready(true);
          }
          channel_->send({true, bytes});
          return Future<bool>::ready(true);
        } catch (...) {
          return Future<bool>::ready(false);
        }
      },
      Future<bool>::ready(false)));
}

void WsConn::flushQueue() {
  auto queued = std::move(frameQueue_);
  frameQueue_.clear();
  for (auto& frame : queued) {
    std::string id = stringField(normalisedPayload(frame), "requestId");
    if (!id.empty() && pending_.count(id)) {
      std::string type = stringField(frame, "type");
      if (type.empty()) type = "request";
      sendRpcFrame(std::move(frame), id, type).ignore();
    } else {
      sendFrame(std::move(frame)).ignore();
    }
  }
}

void WsConn::rejectPending(const std::string& reason) {
  settleReadiness(reason);
  auto pending = std::move(pending_);
  pending_.clear();
  frameQueue_.clear();
  for (auto& [id, entry] : pending) {
    entry.timer.cancel();
    if (!entry.completer.isCompleted()) entry.completer.fail(std::runtime_error(reason));
  }
}

// ---- receiving --------------------------------------------------------------

void WsConn::onRaw(WsMessage message, uint64_t generation) {
  bool large = !message.binary && message.data.size() >= kLargeFrameUnits && utf16Length(message.data) >= kLargeFrameUnits;
  auto codec = codec_;
  if (largeInFlight_ == 0 && !large) {
    handleRaw(std::move(message), codec);
    return;
  }
  ++largeInFlight_;
  largeChain_
      .run(lifetime_.guard(
          [this, message = std::move(message), generation, large, codec]() mutable -> Future<void> {
            struct Count {
              WsConn* c;
              ~Count() { --c->largeInFlight_; }
            } count{this};
            auto current = [&] { return !closed_ && channel_ && channelGeneration_ == generation; };
            if (!current()) co_return;
            if (!large) {
              handleRaw(std::move(message), codec);
              co_return;
            }
            std::optional<json::value> decoded;
            bool hookFailed = false;
            try {
              auto decoding = decodeLargeFrame()(message.data);
              decoded = co_await lifetime_.guard(std::move(decoding));
            } catch (...) {
              hookFailed = true;
            }
            if (hookFailed) decoded = decodeOrNull(message.data);
            if (!current()) co_return;
            if (decoded && decoded->is_object()) {
              handleMessage(std::move(decoded->get_object()), codec);
            } else {
              appLog().warn("ws", "dropped a large frame that is not a JSON object: " + redactForLog(message.data));
            }
          },
          readyVoid()))
      .ignore();
}

void WsConn::handleRaw(WsMessage message, const std::shared_ptr<RelayCodec>& codec) {
  if (message.binary) {
    receiveChain_
        .run(lifetime_.guard(
            [this, bytes = std::move(message.data), codec]() mutable -> Future<void> {
              if (codec) {
                auto opened = codec->decodeBinary(bytes);
                if (!opened) {
                  ++droppedRelayFrames_;
                  co_return;
                }
                bytes = std::move(*opened);
              }
              if (!onBinary_) co_return;
              try {
                auto handled = onBinary_(std::move(bytes));
                co_await handled;
              } catch (...) {
              }
            },
            readyVoid()))
        .ignore();
    return;
  }
  auto decoded = decodeOrNull(message.data);
  if (!decoded || !decoded->is_object()) {
    appLog().warn("ws", "dropped a frame that is not a JSON object: " + redactForLog(message.data));
    return;
  }
  handleMessage(std::move(decoded->get_object()), codec);
}

void WsConn::handleMessage(json::object frame, const std::shared_ptr<RelayCodec>& codec) {
  std::string type = stringField(frame, "type");
  auto* rawPayload = frame.if_contains("payload");
  if (type == "machine_select_error") selectRefused(rawPayload ? *rawPayload : json::value());
  if (codec) {
    receiveChain_
        .run(lifetime_.guard(
            [this, frame = std::move(frame), codec]() mutable -> Future<void> {
              try {
                auto handled = onRelayFrame(std::move(frame), codec);
                co_await handled;
              } catch (...) {
              }
            },
            readyVoid()))
        .ignore();
    return;
  }
  if (rawPayload && !rawPayload->is_null() && !rawPayload->is_object()) {
    appLog().warn("ws", "dropped a frame whose payload is not an object: " + type + " " +
                            redactForLog(json::serialize(*rawPayload)));
    return;
  }
  json::object payload = normalisedPayload(frame);
  if (type == "connected") {
    if (stringField(payload, "machineId") == p_.machineId) markReady();
    return;
  }
  frame["payload"] = std::move(payload);
  receiveChain_
      .run(lifetime_.guard(
          [this, frame = std::move(frame)]() mutable -> Future<void> {
            try {
              auto dispatched = dispatch(std::move(frame));
              co_await dispatched;
            } catch (...) {
            }
          },
          readyVoid()))
      .ignore();
}

Future<void> WsConn::dispatch(json::object frame) {
  json::object payload = normalisedPayload(frame);
  std::string id = stringField(payload, "requestId");
  if (!id.empty()) {
    auto it = pending_.find(id);
    if (it != pending_.end()) {
      auto entry = std::move(it->second);
      pending_.erase(it);
      entry.timer.cancel();
      if (entry.completer.isCompleted()) co_return;
      auto* error = payload.if_contains("error");
      if (!error || error->is_null()) {
        entry.completer.complete(std::move(payload));
      } else {
        entry.completer.fail(WsRequestFailure::fromReply(frame, payload));
      }
      co_return;
    }
  }
  if (auto* t = frame.if_contains("type");
      t && t->is_string() && worthLogging(t->get_string()) && appLog().records(AppLogLevel::Debug)) {
    appLog().debug("ws", "↓ " + std::string(t->get_string()) + " " + summariseForLog(payload));
  }
  frame["payload"] = std::move(payload);
  if (p_.onEvent) {
    auto handled = p_.onEvent(std::move(frame));
    co_await handled;
  }
}

// ---- life cycle -------------------------------------------------------------

bool WsConn::onFirstConnect() const {
  return p_.kind == WsTransportKind::localPlaintext && !everConnected_ && attempts_ <= 3;
}

bool WsConn::saysConnecting() const {
  if (onFirstConnect()) return true;
  if (p_.kind == WsTransportKind::localPlaintext && !everConnected_) {
    Duration elapsed = firstConnectStart_ ? Loop::current().now() - *firstConnectStart_ : Duration::zero();
    return elapsed < 15s;
  }
  return false;
}

Future<void> WsConn::connect() {
  if (closed_ || connecting_) co_return;
  if (parked_) {
    parked_ = false;
    reconnectTimer_.cancel();
  }
  connecting_ = true;
  ready_ = false;
  if (!firstConnectStart_) firstConnectStart_ = Loop::current().now();
  report(attempts_ > 0 && !saysConnecting() ? ConnectionStatus::reconnecting : ConnectionStatus::connecting);
  bool failed = false;
  try {
    auto attempting = attempt();
    co_await lifetime_.guard(std::move(attempting));
  } catch (...) {
    failed = true;
  }
  if (failed) handshakeTimer_.cancel();
  if (failed && !closed_) scheduleReconnect();
  connecting_ = false;
}

Future<std::shared_ptr<WsChannel>> WsConn::openLocal(const std::string& uri) {
  auto& transport = p_.localTransport;
  if (transport && transport->trustedPipe()) {
    Url u = Url::parse(uri);
    std::shared_ptr<WsChannel> channel;
    try {
      auto opening = transport->trustedPipe()->webSocket(u.target());
      channel = co_await lifetime_.guard(std::move(opening));
    } catch (const PipeFailure&) {
      channel = nullptr;
    }
    if (!channel) throw WsStateError(kPipeUnavailable);
    viaPipe_ = true;
    co_return channel;
  }
  // No private pipe here: the daemon's recorded loopback port, read and
  // written by this loop itself.
  std::string target = transport ? transport->tcpBase(uri) : uri;
  viaPipe_ = false;
  auto opening = connectLoopbackWebSocket(target);
  co_return co_await opening;
}

Future<void> WsConn::attempt() {
  if (p_.kind == WsTransportKind::cloudE2ee) {
    auto relaying = attemptRelay();
    co_await relaying;
    co_return;
  }
  std::optional<Url> uri;
  if (p_.localWsUri) {
    try {
      uri = Url::parse(*p_.localWsUri);
    } catch (const std::exception&) {
    }
  }
  if (!uri || !uri->isLoopbackHost()) throw WsStateError("Local WebSocket must use loopback");
  auto opening = openLocal(*p_.localWsUri);
  auto channel = co_await lifetime_.guard(std::move(opening));
  if (closed_) {
    co_await channel->close();
    co_return;
  }
  channel_ = channel;
  uint64_t generation = ++channelGeneration_;
  channel->listen(lifetime_.guard([this, generation](WsMessage m) { onRaw(std::move(m), generation); }),
                  lifetime_.guard([this, generation] { onDone(generation); }));
  bool force = std::exchange(forceFlag_, false);
  json::object payload;
  payload["machineId"] = p_.machineId;
  if (p_.observerShareId) payload["shareId"] = *p_.observerShareId;
  payload["localProtocolVersion"] = p_.localProtocolVersion;
  if (p_.localToolClient) payload["tool"] = true;
  if (force) payload["forceReconnect"] = true;
  json::object frame;
  frame["type"] = "machine_select";
  frame["payload"] = std::move(payload);
  sendFrame(std::move(frame)).ignore();
}

void WsConn::scheduleReconnect() {
  if (closed_) return;
  ++attempts_;
  report(saysConnecting() ? ConnectionStatus::connecting : ConnectionStatus::reconnecting);
  reconnectTimer_.cancel();
  Duration wait;
  if (p_.fixedReconnectDelay) {
    wait = *p_.fixedReconnectDelay;
  } else if (onFirstConnect()) {
    wait = attempts_ == 1 ? Duration(500ms) : Duration(1s);
  } else {
    bool neverReadyLocal = p_.kind == WsTransportKind::localPlaintext && !everConnected_;
    wait = reconnectDelay(neverReadyLocal ? attempts_ - 3 : attempts_, nextRandom());
  }
  reconnectTimer_ = lifetime_.startTimer(wait, [this] { connect().ignore(); });
}

void WsConn::park() {
  parked_ = true;
  reconnectTimer_.cancel();
  Duration wait = parkedRecheckAfter(rechecks_);
  reconnectTimer_ = lifetime_.startTimer(wait, [this] { wake("recheck"); });
  report(ConnectionStatus::reconnecting);
  appLog().info("ws", "parked " + p_.machineId + " · the relay says it is off; recheck in " +
                          std::to_string(std::chrono::duration_cast<seconds>(wait).count()) + "s");
}

void WsConn::wake(const std::string& reason) {
  if (!parked_ || closed_) return;
  parked_ = false;
  rechecks_ = reason == "recheck" ? rechecks_ + 1 : 0;
  reconnectTimer_.cancel();
  attempts_ = 0;
  connect().ignore();
}

void WsConn::markReady() {
  handshakeTimer_.cancel();
  rechecks_ = 0;
  ready_ = true;
  if (!everConnected_) {
    everConnected_ = true;
    auto ms = std::chrono::duration_cast<milliseconds>(Loop::current().now() - firstConnectStart_.value_or(Loop::current().now()));
    appLog().debug("ws", "first connect " + p_.machineId.substr(0, 8) + " in " + std::to_string(ms.count()) + " ms, " +
                             std::to_string(attempts_) + " retries");
  }
  refreshedCredential_.reset();
  stabilityTimer_ = lifetime_.startTimer(60s, [this] { attempts_ = 0; });
  report(ConnectionStatus::connected);
  flushQueue();
  settleReadiness(std::nullopt);
}

void WsConn::onDone(uint64_t generation) {
  if (!channel_ || generation != channelGeneration_) return;
  handshakeTimer_.cancel();
  stabilityTimer_.cancel();
  auto channel = std::move(channel_);
  channel_ = nullptr;
  codec_ = nullptr;
  ready_ = false;
  std::optional<int> code = channel->closeCode();
  std::string reason = channel->closeReason();
  rejectPending("WS disconnected");
  if (closed_) {
    report(ConnectionStatus::disconnected);
    return;
  }
  if (p_.kind == WsTransportKind::cloudE2ee) {
    relayDone(code);
    return;
  }
  auto fail = [&](int c, const std::string& message) {
    if (p_.onLocalFailure) p_.onLocalFailure(c, message);
  };
  if (reason == "MACHINE_OFFLINE") {
    park();
  } else if (reason == "NOT_YOUR_MACHINE" || reason == "MACHINE_ENV_MISMATCH") {
    closed_ = true;
    fail(code.value_or(1011), reason);
    report(ConnectionStatus::disconnected);
  } else if (code == 4404 || (code == 4403 && p_.observerShareId)) {
    closed_ = true;
    fail(*code, reason.empty() ? "NO_PEER_LINK" : reason);
    report(ConnectionStatus::disconnected);
  } else if (code == 4403) {
    fail(4403, reason.empty() ? "machine mismatch" : reason);
    scheduleReconnect();
  } else {
    scheduleReconnect();
  }
}

void WsConn::selectRefused(const json::value& payload) {
  if (!payload.is_object()) return;
  const auto& o = payload.get_object();
  std::string error = stringField(o, "error");
  if (stringField(o, "machineId") != p_.machineId || closed_ || ready_) return;
  if (error != "NOT_YOUR_MACHINE" && error != "MACHINE_ENV_MISMATCH") return;
  closed_ = true;
  reconnectTimer_.cancel();
  report(ConnectionStatus::disconnected);
  if (auto channel = std::move(channel_)) {
    channel_ = nullptr;
    channel->cancelListen();
    channel->close().ignore();
  }
}

void WsConn::settleReadiness(const std::optional<std::string>& reason) {
  auto waiters = std::move(readinessWaiters_);
  readinessWaiters_.clear();
  for (auto& [id, c] : waiters) {
    if (c.isCompleted()) continue;
    if (reason) {
      c.fail(WsStateError(*reason));
    } else {
      c.complete();
    }
  }
}

Future<void> WsConn::waitUntilReady(Duration timeout) {
  if (isReady()) return readyVoid();
  if (closed_) return Future<void>::failed(WsStateError("WS closed"));
  uint64_t id = nextWaiterId_++;
  Completer<void> c;
  readinessWaiters_.emplace(id, c);
  auto wrapped = awakeTimeout(c.future(), timeout, [] { throw WsRequestTimeout("machine_select"); });
  wrapped.onComplete(lifetime_.guard([this, id] { readinessWaiters_.erase(id); }));
  return wrapped;
}

Future<void> WsConn::forceReconnect() {
  if (closed_ || (p_.kind == WsTransportKind::cloudE2ee && !p_.relayCodecs)) co_return;
  forceFlag_ = true;
  reconnectTimer_.cancel();
  ready_ = false;
  codec_ = nullptr;
  rejectPending("forcing relay reconnect");
  if (auto channel = std::move(channel_)) {
    channel_ = nullptr;
    channel->cancelListen();
    auto closing = channel->close();
    co_await lifetime_.guard(std::move(closing));
  }
  attempts_ = 0;
  co_await connect();
}

Future<void> WsConn::close() {
  closed_ = true;
  ready_ = false;
  reconnectTimer_.cancel();
  stabilityTimer_.cancel();
  handshakeTimer_.cancel();
  codec_ = nullptr;
  rejectPending("WS closed");
  if (auto channel = std::move(channel_)) {
    channel_ = nullptr;
    channel->cancelListen();
    try {
      auto closing = withTimeout(channel->close(), 2s);
      co_await lifetime_.guard(std::move(closing));
    } catch (const TimeoutError&) {
    }
  }
  report(ConnectionStatus::disconnected);
}

}  // namespace corvane
