// The relay kind of WsConn: credential, codec and address of an attempt,
// the end-to-end and observer handshakes, refusals of the peer, and what the
// relay's close codes do.
#include <boost/json/serialize.hpp>

#include "app/e2ee/base64.h"
#include "app/http/url.h"
#include "app/http/ws_client.h"
#include "app/logging/app_log.h"
#include "app/core/process_facts.h"
#include "app/ws/ws_conn.h"

namespace corvane {

namespace {

constexpr const char* kSessionExpired = "Your SSO session expired. Please sign in again.";

// The running application's version for the relay address: the text once
// read, and the read still running (with its number, so that a stale
// time-out does not forget a newer read).
struct SocketAppVersion {
  std::optional<std::string> version;
  std::optional<Future<void>> running;
  uint64_t readNumber = 0;
};

SocketAppVersion& socketAppVersion() {
  static SocketAppVersion state;
  return state;
}

std::string relayText(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

std::string shortId(const std::string& id) { return id.size() > 8 ? id.substr(0, 8) : id; }

}  // namespace

void rememberAppVersionForSockets(std::function<Future<std::string>()> read) {
  auto& state = socketAppVersion();
  uint64_t number = ++state.readNumber;
  state.version.reset();
  Future<std::string> reading = read ? read() : Future<std::string>::failed(std::runtime_error("no version"));
  Completer<void> done;
  state.running = done.future();
  reading.onComplete([reading, done, number]() mutable {
    auto& s = socketAppVersion();
    if (s.readNumber == number) {
      if (!reading.hasError()) s.version = reading.value();
      s.running.reset();
    }
    done.complete();
  });
}

void rememberAppVersionForSockets() { rememberAppVersionForSockets(runningAppVersion); }

std::string WsConn::relayAddress() const {
  Url base = Url::parse(p_.serviceWsBase);
  std::string path = base.path == "/" ? std::string() : base.path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  base.path = path + "/api/" + (observer() ? "observer-ws" : "web-ws");
  std::string query = base.query;
  auto add = [&](const std::string& key, const std::string& value) {
    if (!query.empty()) query += "&";
    query += key + "=" + percentEncode(value);
  };
  add("ombrixEnv", p_.environment);
  if (p_.observerShareId) add("share", *p_.observerShareId);
  add("client", "desktop");
  if (auto& v = socketAppVersion().version) add("v", *v);
  base.query = query;
  return base.toString();
}

Future<void> WsConn::attemptRelay() {
  // 1–2: the credential.
  std::string credential;
  if (p_.credentialProvider) {
    auto asking = p_.credentialProvider(false, std::nullopt);
    credential = co_await lifetime_.guard(std::move(asking));
  }
  if (credential.empty()) throw WsStateError("WebSocket credential is missing");
  if (closed_) co_return;
  lastCredential_ = credential;

  // 3: the codec.
  if (observer() && !p_.relayCodecs) {
    refusePeer("Shared corvanes require a verified owner identity.");
    co_return;
  }
  if (p_.relayCodecs) {
    auto making = p_.relayCodecs(p_.machineId);
    auto codec = co_await lifetime_.guard(std::move(making));
    if (closed_) co_return;
    if (!codec) {
      refusePeer(observer() ? "This invitation has no owner identity. Ask the owner to share it again." : "NO_PEER_LINK");
      co_return;
    }
    codec_ = codec;
  }

  // 4: the application version, waited for at most 1 s once.
  auto& version = socketAppVersion();
  if (version.running && !version.version) {
    uint64_t number = version.readNumber;
    auto waiting = withTimeout(*version.running, 1s);
    bool late = false;
    try {
      co_await lifetime_.guard(std::move(waiting));
    } catch (const TimeoutError&) {
      late = true;
    }
    if (late && socketAppVersion().readNumber == number) socketAppVersion().running.reset();
    if (closed_) co_return;
  }

  // 5–8: open the socket with the credential as its one subprotocol.
  WsConnectOptions options;
  options.headers.emplace_back("Sec-WebSocket-Protocol", credential);
  options.extraRootCertificatesPem = p_.relayRootCertificatesPem;
  if (!observer()) options.openTimeout = std::chrono::hours(24);
  auto codec = codec_;
  auto opening = connectWebSocket(relayAddress(), std::move(options));
  std::shared_ptr<WsChannel> channel;
  if (observer()) {
    auto limited = withTimeout(std::move(opening), 15s);
    channel = co_await lifetime_.guard(std::move(limited));
  } else {
    channel = co_await lifetime_.guard(std::move(opening));
  }
  if (closed_ || codec_ != codec) {
    channel->cancelListen();
    auto closing = channel->close();
    co_await lifetime_.guard(std::move(closing));
    co_return;
  }
  viaPipe_ = false;
  channel_ = channel;
  uint64_t generation = ++channelGeneration_;
  if (observer()) {
    handshakeTimer_ = lifetime_.startTimer(15s, [this, generation] {
      if (closed_ || ready_ || !channel_ || channelGeneration_ != generation) return;
      channel_->close().ignore();
      onDone(generation);
    });
  }
  channel->listen(lifetime_.guard([this, generation](WsMessage m) { onRaw(std::move(m), generation); }),
                  lifetime_.guard([this, generation] { onDone(generation); }));
  forceFlag_ = false;

  // 9: a machine connection selects its machine; an observer's share is in
  // the address.
  if (observer()) co_return;
  json::object payload;
  payload["machineId"] = p_.machineId;
  json::object frame;
  frame["type"] = "machine_select";
  frame["payload"] = std::move(payload);
  sendFrame(std::move(frame)).ignore();
}

void WsConn::sendHello(RelayCodec& codec) {
  if (!channel_) return;
  channel_->send({false, json::serialize(codec.helloFrame())});
}

Future<void> WsConn::onRelayFrame(json::object frame, std::shared_ptr<RelayCodec> codec) {
  if (closed_ || codec_ != codec) co_return;
  std::string type = relayText(frame, "type");
  json::object payload;
  if (auto* p = frame.if_contains("payload"); p && p->is_object()) payload = p->get_object();
  if (type == "observer_connected") {
    if (observer()) sendHello(*codec);
  } else if (type == "observer_welcome") {
    if (!observer()) co_return;
    auto checking = checkWelcome(std::move(payload), codec, "The shared corvane identity could not be verified.");
    co_await checking;
  } else if (type == "observer_closed") {
    if (!observer()) co_return;
    auto* retry = payload.if_contains("retry");
    if (retry && retry->is_bool() && retry->get_bool()) {
      if (channel_) channel_->close().ignore();
    } else {
      std::string reason = relayText(payload, "reason");
      refusePeer(reason.empty() ? "Sharing ended." : reason);
    }
  } else if (type == "connected") {
    if (!observer() && relayText(payload, "machineId") == p_.machineId) sendHello(*codec);
  } else if (type == "e2e_welcome") {
    if (observer() || ready_) co_return;
    auto checking = checkWelcome(std::move(payload), codec, "E2EE_WELCOME_INVALID");
    co_await checking;
  } else if (type == "e2e_denied") {
    refusePeer("E2E_DENIED");
  } else if (type == "e2e_rekey") {
    codec->handleRekey(payload);
  } else {
    auto opened = codec->decodeFrame(frame);
    if (!opened) {
      if (observer() && type == "observer_frame") {
        refusePeer("Shared corvane verification failed.");
      } else {
        ++droppedRelayFrames_;
      }
      co_return;
    }
    json::object out = std::move(*opened);
    json::object openedPayload;
    if (auto* p = out.if_contains("payload"); p && p->is_object()) openedPayload = p->get_object();
    if (observer() && relayText(out, "type") == "observer_binary") {
      auto bytes = base64Decode(relayText(openedPayload, "bytes"));
      if (!bytes || !onBinary_) co_return;
      auto handled = onBinary_(std::string(bytes->begin(), bytes->end()));
      co_await handled;
      co_return;
    }
    out["payload"] = std::move(openedPayload);
    auto dispatched = dispatch(std::move(out));
    co_await dispatched;
  }
}

Future<void> WsConn::checkWelcome(json::object payload, std::shared_ptr<RelayCodec> codec, std::string refusal) {
  auto checking = codec->handleWelcome(std::move(payload));
  bool ok = co_await lifetime_.guard(std::move(checking));
  if (closed_ || codec_ != codec) co_return;
  if (ok) {
    markReady();
  } else {
    refusePeer(refusal);
  }
}

void WsConn::refusePeer(const std::string& reason) {
  appLog().info("ws", "refused " + shortId(p_.machineId) + ": " + reason);
  closed_ = true;
  ready_ = false;
  handshakeTimer_.cancel();
  reconnectTimer_.cancel();
  rejectPending(reason);
  if (p_.onLocalFailure) p_.onLocalFailure(4404, reason);
  report(ConnectionStatus::disconnected);
  // The socket's end then finds the connection closed.
  if (channel_) channel_->close().ignore();
}

void WsConn::relayDone(std::optional<int> code) {
  if (code == 4401) {
    if (lastCredential_ && refreshedCredential_ && *lastCredential_ == *refreshedCredential_) {
      closed_ = true;
      report(ConnectionStatus::disconnected);
      if (p_.onSignedOut) p_.onSignedOut(kSessionExpired);
      return;
    }
    refreshAndReconnect().ignore();
    return;
  }
  refreshedCredential_.reset();
  if (code == 4403) {
    closed_ = true;
    report(ConnectionStatus::disconnected);
    if (observer()) {
      if (p_.onLocalFailure) p_.onLocalFailure(4403, "Sharing ended or invitation expired.");
    } else if (p_.onSignedOut) {
      p_.onSignedOut("SSO environment does not match this backend");
    }
    return;
  }
  scheduleReconnect();
}

Future<void> WsConn::refreshAndReconnect() {
  report(ConnectionStatus::reconnecting);
  bool failed = false;
  try {
    if (!p_.credentialProvider) throw WsStateError("WebSocket credential is missing");
    auto refreshing = p_.credentialProvider(true, lastCredential_);
    refreshedCredential_ = co_await lifetime_.guard(std::move(refreshing));
  } catch (...) {
    failed = true;
  }
  if (closed_) co_return;
  if (failed) {
    closed_ = true;
    report(ConnectionStatus::disconnected);
    if (p_.onSignedOut) p_.onSignedOut(kSessionExpired);
    co_return;
  }
  if (attempts_ > 0) {
    scheduleReconnect();
  } else {
    attempts_ = 1;
    connect().ignore();
  }
}

}  // namespace corvane
