#include "tools/fake_service/fake_relay.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "app/e2ee/bytes.h"
#include "tools/fake_e2ee_peer/fake_e2ee_peer.h"
#include "tools/fake_service/test_pki.h"
#include "ui/foundation/fake_loop.h"

namespace corvane::fake {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct FakeRelaySession::State {
  std::mutex mutex;
  std::string path;
  std::string query;
  std::string subprotocol;
  std::string machineId;
  std::unique_ptr<FakeE2eePeer> peer;
  bool established = false;
  std::function<void(bool binary, std::string data)> send;
  std::function<void(int code, std::string reason)> close;
};

struct FakeRelay::Impl {
  explicit Impl(FakeRelay& r) : relay(r), acceptor(io), work(asio::make_work_guard(io)), tls(asio::ssl::context::tls_server) {}

  FakeRelay& relay;
  asio::io_context io;
  tcp::acceptor acceptor;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  asio::ssl::context tls;
  std::thread thread;

  mutable std::mutex mutex;
  std::vector<std::string> tokens;
  std::map<std::string, E2eeIdentity> machines;
  bool denyE2e = false;
  std::map<std::string, json::object> replies;
  std::map<std::string, bool> silent;
  std::map<std::string, json::object> shares;
  std::deque<std::pair<int, std::string>> closeNext;
  std::vector<std::shared_ptr<FakeRelaySession>> sessions;
  std::vector<json::object> received;
  std::vector<std::string> raw;
  size_t refused = 0;

  void accept();
  // After the upgrade: the credential check, scripted closes, the
  // observer's first frame.
  void opened(const std::shared_ptr<FakeRelaySession>& session);
  void onText(FakeRelaySession& session, const std::string& text);
  void onBinary(FakeRelaySession& session, const std::string& bytes);
  void answerRequest(FakeRelaySession& session, const json::object& frame, bool sealed);
};

namespace {

std::string textField(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// The raw value of `key` in a query text, or "".
std::string queryValue(const std::string& query, const std::string& key) {
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    std::string part = query.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (part.rfind(key + "=", 0) == 0) return part.substr(key.size() + 1);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

json::object frameOf(const std::string& type, json::object payload) {
  json::object f;
  f["type"] = type;
  f["payload"] = std::move(payload);
  return f;
}

template <class Ws>
class RelayIo : public std::enable_shared_from_this<RelayIo<Ws>> {
 public:
  template <class... Args>
  RelayIo(FakeRelay::Impl& impl, Args&&... args) : impl_(impl), ws_(std::forward<Args>(args)...) {}

  void start() {
    if constexpr (std::is_same_v<Ws, websocket::stream<beast::ssl_stream<beast::tcp_stream>>>) {
      ws_.next_layer().async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (!ec) self->readUpgrade();
      });
    } else {
      readUpgrade();
    }
  }

 private:
  void readUpgrade() {
    http::async_read(ws_.next_layer(), buffer_, req_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
      if (ec || !websocket::is_upgrade(self->req_)) return;
      self->upgrade();
    });
  }

  void upgrade() {
    auto session = std::make_shared<FakeRelaySession>();
    session->state_ = std::make_shared<FakeRelaySession::State>();
    auto& st = *session->state_;
    std::string target(req_.target());
    auto q = target.find('?');
    st.path = target.substr(0, q);
    st.query = q == std::string::npos ? "" : target.substr(q + 1);
    st.subprotocol = std::string(req_[http::field::sec_websocket_protocol]);
    std::weak_ptr<RelayIo> weak = this->shared_from_this();
    st.send = [weak](bool binary, std::string data) {
      if (auto self = weak.lock()) self->post(binary, std::move(data));
    };
    st.close = [weak](int code, std::string reason) {
      if (auto self = weak.lock()) self->closeWith(code, std::move(reason));
    };
    session_ = session;
    ws_.read_message_max(64u * 1024 * 1024);
    std::string protocol = st.subprotocol;
    ws_.set_option(websocket::stream_base::decorator([protocol](websocket::response_type& res) {
      if (!protocol.empty()) res.set(http::field::sec_websocket_protocol, protocol);
    }));
    ws_.async_accept(req_, [self = this->shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->accepted_ = true;
      self->read();
      self->impl_.opened(self->session_);
      if (!self->writing_) self->writeNext();
    });
  }

  void post(bool binary, std::string data) {
    asio::post(ws_.get_executor(), [self = this->shared_from_this(), binary, data = std::move(data)]() mutable {
      if (self->closing_) return;
      self->out_.emplace_back(binary, std::move(data));
      if (self->accepted_ && !self->writing_) self->writeNext();
    });
  }

  void closeWith(int code, std::string reason) {
    asio::post(ws_.get_executor(), [self = this->shared_from_this(), code, reason = std::move(reason)] {
      if (self->closing_) return;
      self->closing_ = true;
      self->pendingClose_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
      if (self->accepted_ && !self->writing_) self->doClose();
    });
  }

  void writeNext() {
    if (out_.empty()) {
      writing_ = false;
      if (closing_) doClose();
      return;
    }
    writing_ = true;
    ws_.binary(out_.front().first);
    ws_.async_write(asio::buffer(out_.front().second), [self = this->shared_from_this()](beast::error_code ec, size_t) {
      self->out_.pop_front();
      if (ec) {
        self->out_.clear();
        self->writing_ = false;
        return;
      }
      self->writeNext();
    });
  }

  void doClose() {
    if (closeSent_) return;
    closeSent_ = true;
    ws_.async_close(pendingClose_, [self = this->shared_from_this()](beast::error_code) {});
  }

  void read() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return;
      std::string data = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      if (!self->closing_) {
        if (self->ws_.got_text()) {
          self->impl_.onText(*self->session_, data);
        } else {
          self->impl_.onBinary(*self->session_, data);
        }
      }
      self->read();
    });
  }

  FakeRelay::Impl& impl_;
  Ws ws_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> req_;
  std::shared_ptr<FakeRelaySession> session_;
  std::deque<std::pair<bool, std::string>> out_;
  bool accepted_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool closeSent_ = false;
  websocket::close_reason pendingClose_;
};

}  // namespace

void FakeRelaySession::sendText(std::string text) { state_->send(false, std::move(text)); }
void FakeRelaySession::sendBinary(std::string bytes) { state_->send(true, std::move(bytes)); }
void FakeRelaySession::close(int code, std::string reason) { state_->close(code, std::move(reason)); }

void FakeRelaySession::sendFrame(const std::string& type, json::object payload) {
  sendText(json::serialize(frameOf(type, std::move(payload))));
}

std::string FakeRelaySession::sendSealed(const std::string& type, json::object payload) {
  std::string text;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->peer || !state_->established) throw std::logic_error("no end-to-end session yet");
    text = json::serialize(state_->peer->sealPairwise(frameOf(type, std::move(payload))));
  }
  sendText(text);
  return text;
}

std::string FakeRelaySession::rekey() {
  json::object payload;
  std::string epoch;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->peer || !state_->established) throw std::logic_error("no end-to-end session yet");
    std::string current = state_->peer->epoch();
    epoch = "e" + std::to_string(current.size() > 1 ? std::stoi(current.substr(1)) + 1 : 2);
    payload = state_->peer->rekey(secureRandomBytes(32), epoch);
  }
  sendFrame("e2e_rekey", std::move(payload));
  return epoch;
}

void FakeRelaySession::sendGroup(const std::string& type, json::object payload, int64_t counter) {
  std::string text;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->peer || !state_->established) throw std::logic_error("no end-to-end session yet");
    text = json::serialize(state_->peer->sealGroup(frameOf(type, std::move(payload)), counter));
  }
  sendText(std::move(text));
}

std::string FakeRelaySession::path() const { return state_->path; }
std::string FakeRelaySession::query() const { return state_->query; }
std::string FakeRelaySession::subprotocol() const { return state_->subprotocol; }
bool FakeRelaySession::established() const {
  std::lock_guard lock(state_->mutex);
  return state_->established;
}

void FakeRelay::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (relay.options_.tls) {
      using Ws = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
      std::make_shared<RelayIo<Ws>>(*this, beast::tcp_stream(std::move(socket)), tls)->start();
    } else {
      using Ws = websocket::stream<beast::tcp_stream>;
      std::make_shared<RelayIo<Ws>>(*this, beast::tcp_stream(std::move(socket)))->start();
    }
    accept();
  });
}

void FakeRelay::Impl::opened(const std::shared_ptr<FakeRelaySession>& session) {
  auto& st = *session->state_;
  std::optional<std::pair<int, std::string>> closing;
  bool tokenOk;
  std::optional<json::object> share;
  {
    std::lock_guard lock(mutex);
    sessions.push_back(session);
    tokenOk = std::find(tokens.begin(), tokens.end(), st.subprotocol) != tokens.end();
    if (tokenOk && !closeNext.empty()) {
      closing = closeNext.front();
      closeNext.pop_front();
    }
  }
  if (!tokenOk) return session->close(4401, "UNAUTHORIZED");
  if (closing) return session->close(closing->first, closing->second);
  if (st.path == "/api/observer-ws") session->sendFrame("observer_connected", {});
}

void FakeRelay::Impl::onText(FakeRelaySession& session, const std::string& text) {
  {
    std::lock_guard lock(mutex);
    raw.push_back(text);
  }
  boost::system::error_code ec;
  json::value v = json::parse(text, ec);
  if (ec || !v.is_object()) return;
  json::object frame = v.get_object();
  std::string type = textField(frame, "type");
  json::object payload;
  if (auto* p = frame.if_contains("payload"); p && p->is_object()) payload = p->get_object();
  auto& st = *session.state_;

  if (type == "machine_select") {
    std::string id = textField(payload, "machineId");
    bool known;
    {
      std::lock_guard lock(mutex);
      received.push_back(frame);
      known = machines.count(id) > 0;
    }
    {
      std::lock_guard lock(st.mutex);
      st.machineId = id;
    }
    if (known) {
      session.sendFrame("connected", {{"machineId", id}});
    } else {
      session.sendFrame("machine_select_error", {{"machineId", id}, {"error", "NOT_YOUR_MACHINE"}});
    }
    return;
  }
  if (type == "e2e_hello") {
    std::optional<E2eeIdentity> identity;
    bool deny;
    {
      std::lock_guard lock(mutex);
      received.push_back(frame);
      deny = denyE2e;
      std::lock_guard lockSession(st.mutex);
      if (auto it = machines.find(st.machineId); it != machines.end()) identity = it->second;
    }
    std::optional<json::object> welcome;
    if (identity && !deny) {
      std::lock_guard lock(st.mutex);
      st.peer = std::make_unique<FakeE2eePeer>(st.machineId, *identity, relay.options_.terminalCodec);
      welcome = st.peer->welcome(payload);
      st.established = welcome.has_value();
    }
    if (welcome) {
      session.sendFrame("e2e_welcome", std::move(*welcome));
    } else {
      session.sendFrame("e2e_denied", {});
    }
    return;
  }
  if (type == "observer_hello") {
    std::optional<json::object> welcome;
    {
      std::lock_guard lock(mutex);
      received.push_back(frame);
      if (silent.count(type)) return;
      if (auto it = shares.find(queryValue(st.query, "share")); it != shares.end()) welcome = it->second;
    }
    if (welcome) {
      session.sendFrame("observer_welcome", std::move(*welcome));
    } else {
      session.sendFrame("observer_closed", {{"reason", "No such share."}});
    }
    return;
  }
  bool sealed = false;
  std::optional<json::object> opened = frame;
  {
    std::lock_guard lock(st.mutex);
    if (st.peer && st.established) {
      auto* p = frame.if_contains("payload");
      sealed = p && p->is_object() && p->get_object().contains("__e2e");
      opened = st.peer->open(frame);
    }
  }
  if (!opened) {
    std::lock_guard lock(mutex);
    ++refused;
    return;
  }
  {
    std::lock_guard lock(mutex);
    received.push_back(*opened);
  }
  answerRequest(session, *opened, sealed);
}

void FakeRelay::Impl::answerRequest(FakeRelaySession& session, const json::object& frame, bool sealed) {
  std::string type = textField(frame, "type");
  json::object payload;
  if (auto* p = frame.if_contains("payload"); p && p->is_object()) payload = p->get_object();
  auto* id = payload.if_contains("requestId");
  if (!id || !id->is_string()) return;
  json::object out;
  {
    std::lock_guard lock(mutex);
    if (silent.count(type)) return;
    auto it = replies.find(type);
    out = it != replies.end() ? it->second : payload;
  }
  out["requestId"] = *id;
  json::object reply = frameOf(type + "_result", std::move(out));
  auto& st = *session.state_;
  std::string text;
  {
    std::lock_guard lock(st.mutex);
    text = json::serialize(sealed && st.peer ? st.peer->sealPairwise(reply) : reply);
  }
  session.sendText(std::move(text));
}

void FakeRelay::Impl::onBinary(FakeRelaySession& session, const std::string& bytes) {
  auto& st = *session.state_;
  std::optional<Bytes> echo;
  {
    std::lock_guard lock(st.mutex);
    if (!st.peer || !st.established || !relay.options_.terminalCodec) return;
    if (auto frame = st.peer->openTerminal(bytesOf(bytes))) echo = st.peer->sealTerminal(*frame);
  }
  if (!echo) {
    std::lock_guard lock(mutex);
    ++refused;
    return;
  }
  session.sendBinary(std::string(echo->begin(), echo->end()));
}

FakeRelay::FakeRelay() : FakeRelay(Options{}) {}

FakeRelay::FakeRelay(Options options) : options_(std::move(options)), impl_(std::make_unique<Impl>(*this)) {
  impl_->tokens = options_.acceptedTokens;
  if (options_.tls) {
    TestCertificate ca = issueTestCertificate("Relay Test CA", "", nullptr);
    TestCertificate server = issueTestCertificate("localhost", "DNS:localhost,IP:127.0.0.1", &ca);
    rootPem_ = ca.certPem;
    impl_->tls.use_certificate_chain(asio::buffer(server.certPem));
    impl_->tls.use_private_key(asio::buffer(server.keyPem), asio::ssl::context::pem);
  }
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  impl_->accept();
  impl_->thread = std::thread([this] {
    // The daemon's end-to-end code completes its futures on a loop.
    FakeLoop loop;
    impl_->io.run();
  });
}

FakeRelay::~FakeRelay() {
  impl_->work.reset();
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeRelay::wsBase() const {
  return (options_.tls ? "wss://localhost:" : "ws://127.0.0.1:") + std::to_string(port_);
}

void FakeRelay::setAcceptedTokens(std::vector<std::string> tokens) {
  std::lock_guard lock(impl_->mutex);
  impl_->tokens = std::move(tokens);
}

void FakeRelay::addMachine(const std::string& machineId, E2eeIdentity identity) {
  std::lock_guard lock(impl_->mutex);
  impl_->machines.insert_or_assign(machineId, std::move(identity));
}

void FakeRelay::setDenyE2e(bool deny) {
  std::lock_guard lock(impl_->mutex);
  impl_->denyE2e = deny;
}

void FakeRelay::reply(const std::string& type, json::object payload) {
  std::lock_guard lock(impl_->mutex);
  impl_->replies[type] = std::move(payload);
}

void FakeRelay::silence(const std::string& type) {
  std::lock_guard lock(impl_->mutex);
  impl_->silent[type] = true;
}

void FakeRelay::addShare(const std::string& shareId, json::object welcomePayload) {
  std::lock_guard lock(impl_->mutex);
  impl_->shares[shareId] = std::move(welcomePayload);
}

void FakeRelay::closeNextWith(int code, std::string reason) {
  std::lock_guard lock(impl_->mutex);
  impl_->closeNext.emplace_back(code, std::move(reason));
}

size_t FakeRelay::sessionCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sessions.size();
}

std::shared_ptr<FakeRelaySession> FakeRelay::session(size_t index) const {
  std::lock_guard lock(impl_->mutex);
  return index < impl_->sessions.size() ? impl_->sessions[index] : nullptr;
}

std::shared_ptr<FakeRelaySession> FakeRelay::latestSession() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sessions.empty() ? nullptr : impl_->sessions.back();
}

std::vector<json::object> FakeRelay::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

std::vector<json::object> FakeRelay::receivedOfType(const std::string& type) const {
  std::vector<json::object> out;
  for (auto& f : received()) {
    if (textField(f, "type") == type) out.push_back(f);
  }
  return out;
}

std::vector<std::string> FakeRelay::rawReceived() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->raw;
}

size_t FakeRelay::refusedFrames() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->refused;
}

}  // namespace corvane::fake
