#include "tools/fake_daemon/fake_daemon.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <future>
#include <thread>

#include "app/platform/ascii_text.h"
#include "app/ws/trusted_pipe.h"

namespace corvane::fake {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using local = asio::local::stream_protocol;

void FakeSession::sendFrame(const std::string& type, json::object payload) {
  json::object frame;
  frame["type"] = type;
  frame["payload"] = std::move(payload);
  sendText(json::serialize(frame));
}

std::string FakeSession::machineId() const {
  std::lock_guard lock(mutex_);
  return machineId_;
}

struct FakeDaemon::Impl {
  explicit Impl(FakeDaemon& d) : daemon(d), acceptor(io), work(asio::make_work_guard(io)) {}

  FakeDaemon& daemon;
  asio::io_context io;
  tcp::acceptor acceptor;
  std::optional<local::acceptor> pipeAcceptor;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::thread thread;

  mutable std::mutex mutex;
  std::map<std::string, ScriptedReply> replies;
  SelectBehaviour select = SelectBehaviour::accept;
  std::string selectText;
  int selectCode = 0;
  std::optional<json::object> status;
  int statusCode = 200;
  std::function<bool(FakeSession&, const json::object&)> frameHandler;
  std::function<void(FakeSession&, const std::string&)> binaryHandler;
  FakeDaemon::HttpHandler httpHandler;
  PipeProof pipeProof = PipeProof::good;
  int pipeUpgradeStatus = 101;
  bool pipeSilent = false;
  // The latest frames, oldest first; bounded so that a long benchmark
  // does not grow it without end.
  static constexpr size_t kRecordedFrames = 4096;
  std::deque<std::shared_ptr<const json::object>> received;
  std::vector<std::shared_ptr<FakeSession>> sessions;
  size_t statusRequests = 0;
  size_t pipeRequests = 0;
  std::atomic<size_t> openPipes{0};

  std::string statusBody() {
    std::lock_guard lock(mutex);
    return json::serialize(status ? *status : daemon.defaultStatus());
  }

  void handleFrame(FakeSession& session, std::string_view text);
  void handleBinary(FakeSession& session, const std::string& bytes) {
    std::function<void(FakeSession&, const std::string&)> handler;
    {
      std::lock_guard lock(mutex);
      handler = binaryHandler;
    }
    if (handler) handler(session, bytes);
  }
  void acceptTcp();
  void acceptPipe();
};

namespace {

template <class Socket>
class SessionImpl final : public FakeSession, public std::enable_shared_from_this<SessionImpl<Socket>> {
 public:
  SessionImpl(FakeDaemon::Impl& impl, Socket socket) : impl_(impl), ws_(std::move(socket)) {}

  template <class Decorate>
  void accept(http::request<http::string_body> req, Decorate decorate) {
    ws_.set_option(websocket::stream_base::decorator(decorate));
    ws_.read_message_max(64u * 1024 * 1024);
    ws_.async_accept(req, [self = this->shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->accepted_ = true;  // writes queued meanwhile leave now
      self->read();
      if (!self->writing_) self->writeNext();
    });
  }
  void sendText(std::string text) override { post(false, std::move(text)); }
  void sendBinary(std::string bytes) override { post(true, std::move(bytes)); }
  void close(int code, std::string reason) override {
    asio::dispatch(ws_.get_executor(), [self = this->shared_from_this(), code, reason = std::move(reason)] {
      self->closing_ = true;
      self->pendingClose_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
      if (self->accepted_ && !self->writing_) self->doClose();
    });
  }

 private:
  // On the daemon's thread (a reply) the write starts at once.
  void post(bool binary, std::string data) {
    asio::dispatch(ws_.get_executor(), [self = this->shared_from_this(), binary, data = std::move(data)]() mutable {
      if (self->closing_) return;
      self->out_.emplace_back(binary, std::move(data));
      if (self->accepted_ && !self->writing_) self->writeNext();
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
      const auto data = self->buffer_.data();
      const std::string_view text(static_cast<const char*>(data.data()), data.size());
      if (self->ws_.got_text()) {
        self->impl_.handleFrame(*self, text);
      } else {
        self->impl_.handleBinary(*self, std::string(text));
      }
      self->buffer_.consume(self->buffer_.size());
      self->read();
    });
  }

  FakeDaemon::Impl& impl_;
  websocket::stream<Socket> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::pair<bool, std::string>> out_;
  bool accepted_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool closeSent_ = false;
  websocket::close_reason pendingClose_;
};

// One client connection on TCP or on the pipe: HTTP requests, then
// possibly the upgrade.
template <class Socket>
class HttpConnection : public std::enable_shared_from_this<HttpConnection<Socket>> {
 public:
  HttpConnection(FakeDaemon::Impl& impl, Socket socket, bool pipe)
      : impl_(impl), socket_(std::move(socket)), pipe_(pipe) {
    if (pipe_) ++impl_.openPipes;
  }
  ~HttpConnection() {
    if (pipe_ && !upgraded_) --impl_.openPipes;
  }

  void start() { readRequest(); }

 private:
  void readRequest() {
    req_ = {};
    http::async_read(socket_, buffer_, req_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return;
      self->handle();
    });
  }

  // The daemon's proof for the client's auth header, or none when the
  // client did not prove itself.
  std::optional<std::string> proofFor(const http::request<http::string_body>& req) {
    std::string auth(req["x-corvane-auth"]);
    if (auth.size() != 129 || auth[64] != '.') return std::nullopt;
    std::string nonce = auth.substr(0, 64);
    std::string token = tokenBytes();
    if (nonce.compare(0, 32, impl_.daemon.options().pipeId) != 0) return std::nullopt;
    if (pipeMac(token, kPipeClientLabel, nonce) != auth.substr(65)) return std::nullopt;
    PipeProof mode;
    {
      std::lock_guard lock(impl_.mutex);
      mode = impl_.pipeProof;
    }
    switch (mode) {
      case PipeProof::good: return pipeMac(token, kPipeDaemonLabel, nonce);
      case PipeProof::none: return std::string();
      case PipeProof::upperCase: {
        std::string p = pipeMac(token, kPipeDaemonLabel, nonce);
        for (auto& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return p;
      }
      case PipeProof::clientDirection: return pipeMac(token, kPipeClientLabel, nonce);
    }
    return std::nullopt;
  }

  std::string tokenBytes() const {
    const std::string& hex = impl_.daemon.options().tokenHex;
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
  }

  void handle() {
    std::optional<std::string> proof;
    if (pipe_) {
      bool silent;
      {
        std::lock_guard lock(impl_.mutex);
        ++impl_.pipeRequests;
        silent = impl_.pipeSilent;
      }
      if (silent) {
        readRequest();  // keeps the connection open, never answers
        return;
      }
      proof = proofFor(req_);
      if (!proof) return respond(http::status::forbidden, "{}", std::nullopt, false);
    }
    if (websocket::is_upgrade(req_)) {
      int upgradeStatus;
      {
        std::lock_guard lock(impl_.mutex);
        upgradeStatus = impl_.pipeUpgradeStatus;
      }
      if (std::string(req_.target()) != impl_.daemon.options().wsPath) {
        return respond(http::status::not_found, "{}", proof, false);
      }
      if (pipe_ && upgradeStatus != 101) return respond(static_cast<http::status>(upgradeStatus), "{}", proof, false);
      if (pipe_) {
        upgraded_ = true;  // the session owns the socket from here
        --impl_.openPipes;
      }
      auto session = std::make_shared<SessionImpl<Socket>>(impl_, std::move(socket_));
      if (pipe_) session->markViaPipe();
      {
        std::lock_guard lock(impl_.mutex);
        impl_.sessions.push_back(session);
      }
      session->accept(std::move(req_), [proof](websocket::response_type& res) {
        if (proof && !proof->empty()) res.set("x-corvane-proof", *proof);
      });
      return;
    }
    if (req_.method() == http::verb::get && req_.target() == "/api/status") {
      int code;
      {
        std::lock_guard lock(impl_.mutex);
        ++impl_.statusRequests;
        code = impl_.statusCode;
      }
      return respond(static_cast<http::status>(code), impl_.statusBody(), proof, req_.keep_alive());
    }
    FakeDaemon::HttpHandler handler;
    {
      std::lock_guard lock(impl_.mutex);
      handler = impl_.httpHandler;
    }
    if (handler) {
      if (auto answer = handler(std::string(req_.method_string()), std::string(req_.target()), req_.body())) {
        return respond(static_cast<http::status>(answer->status), answer->body, proof, false);
      }
    }
    if (req_.method() == http::verb::post) {
      json::object echo;
      echo["method"] = "POST";
      echo["target"] = std::string(req_.target());
      echo["body"] = req_.body();
      return respond(http::status::ok, json::serialize(echo), proof, false);
    }
    respond(http::status::not_found, "{}", proof, false);
  }

  void respond(http::status status, std::string body, const std::optional<std::string>& proof, bool keepAlive) {
    auto res = std::make_shared<http::response<http::string_body>>(status, 11);
    res->set(http::field::content_type, "application/json");
    if (proof && !proof->empty()) res->set("x-corvane-proof", *proof);
    res->keep_alive(keepAlive);
    res->body() = std::move(body);
    res->prepare_payload();
    http::async_write(socket_, *res, [self = this->shared_from_this(), res, keepAlive](beast::error_code ec, size_t) {
      if (ec) return;
      if (keepAlive) {
        self->readRequest();
      } else {
        beast::error_code ignored;
        self->socket_.shutdown(Socket::shutdown_send, ignored);
      }
    });
  }

  FakeDaemon::Impl& impl_;
  Socket socket_;
  bool pipe_;
  bool upgraded_ = false;
  beast::flat_buffer buffer_;
  http::request<http::string_body> req_;
};

}  // namespace

void FakeDaemon::Impl::handleFrame(FakeSession& session, std::string_view text) {
  boost::system::error_code ec;
  json::value v = json::parse(text, ec);
  if (ec || !v.is_object()) return;
  // Recorded before it is answered, so a client that has the answer finds
  // the frame in received().
  const auto recorded = std::make_shared<const json::object>(std::move(v.get_object()));
  const json::object& frame = *recorded;
  std::function<bool(FakeSession&, const json::object&)> handler;
  {
    std::lock_guard lock(mutex);
    received.push_back(recorded);
    if (received.size() > kRecordedFrames) received.pop_front();
    if (frameHandler) handler = frameHandler;
  }
  if (handler && handler(session, frame)) return;
  const json::value* typeValue = frame.if_contains("type");
  const std::string type = typeValue && typeValue->is_string() ? std::string(typeValue->get_string()) : "";
  static const json::object kNoPayload;
  const json::value* payloadValue = frame.if_contains("payload");
  const json::object& payload =
      payloadValue && payloadValue->is_object() ? payloadValue->get_object() : kNoPayload;
  if (type == "machine_select") {
    const json::value* idValue = payload.if_contains("machineId");
    std::string id = idValue && idValue->is_string() ? std::string(idValue->get_string()) : "";
    {
      std::lock_guard lock(session.mutex_);
      session.machineId_ = id;
    }
    const auto& machines = daemon.options().machines;
    bool known = std::find(machines.begin(), machines.end(), id) != machines.end();
    SelectBehaviour behaviour;
    std::string text2;
    int code;
    {
      std::lock_guard lock(mutex);
      behaviour = select;
      text2 = selectText;
      code = selectCode;
    }
    if (!known && behaviour == SelectBehaviour::accept) {
      behaviour = SelectBehaviour::refuse;
      text2 = "NOT_YOUR_MACHINE";
    }
    switch (behaviour) {
      case SelectBehaviour::accept: session.sendFrame("connected", {{"machineId", id}}); break;
      case SelectBehaviour::refuse: session.sendFrame("machine_select_error", {{"machineId", id}, {"error", text2}}); break;
      case SelectBehaviour::silent: break;
      case SelectBehaviour::close: session.close(code, text2); break;
    }
    return;
  }
  auto* rid = payload.if_contains("requestId");
  if (!rid || !rid->is_string()) return;
  std::optional<ScriptedReply> scripted;
  {
    std::lock_guard lock(mutex);
    if (auto it = replies.find(type); it != replies.end()) scripted = it->second;
  }
  json::object out;
  std::string replyType = type + "_result";
  if (scripted) {
    if (scripted->silent) return;
    if (scripted->type) replyType = *scripted->type;
    out = scripted->payload;
    out["requestId"] = *rid;
    if (scripted->error) out["error"] = *scripted->error;
    if (scripted->detail) out["detail"] = *scripted->detail;
  } else {
    out = payload;  // echo
  }
  json::object reply;
  if (!replyType.empty()) reply["type"] = replyType;
  reply["payload"] = std::move(out);
  std::string textOut = json::serialize(reply);
  auto delay = scripted ? scripted->delay : std::chrono::milliseconds(0);
  if (delay.count() == 0) {
    session.sendText(std::move(textOut));
    return;
  }
  auto timer = std::make_shared<asio::steady_timer>(io, delay);
  std::shared_ptr<FakeSession> keep;
  {
    std::lock_guard lock(mutex);
    for (auto& s : sessions) {
      if (s.get() == &session) keep = s;
    }
  }
  timer->async_wait([timer, keep, textOut = std::move(textOut)](boost::system::error_code ec) mutable {
    if (!ec && keep) keep->sendText(std::move(textOut));
  });
}

void FakeDaemon::Impl::acceptTcp() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::make_shared<HttpConnection<tcp::socket>>(*this, std::move(socket), false)->start();
    acceptTcp();
  });
}

void FakeDaemon::Impl::acceptPipe() {
  pipeAcceptor->async_accept([this](beast::error_code ec, local::socket socket) {
    if (ec) return;
    std::make_shared<HttpConnection<local::socket>>(*this, std::move(socket), true)->start();
    acceptPipe();
  });
}

FakeDaemon::FakeDaemon() : FakeDaemon(Options{}) {}

FakeDaemon::FakeDaemon(Options options) : options_(std::move(options)), impl_(std::make_unique<Impl>(*this)) {
  if (options_.tokenHex.empty()) options_.tokenHex = toLowerHex(secureRandomString(32));
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(options_.port));
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  impl_->acceptTcp();
  if (!options_.pipeSocketDir.empty()) {
    std::string path = unixSocketPath();
    std::filesystem::remove(path);
    impl_->pipeAcceptor.emplace(impl_->io, local::endpoint(path));
    impl_->acceptPipe();
  }
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

std::string FakeDaemon::unixSocketPath() const {
  return options_.pipeSocketDir + "/corvane-" + options_.pipeId + ".sock";
}

FakeDaemon::~FakeDaemon() {
  impl_->work.reset();
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  {
    std::lock_guard lock(impl_->mutex);
    impl_->sessions.clear();
  }
  if (!options_.pipeSocketDir.empty()) std::filesystem::remove(unixSocketPath());
}

std::string FakeDaemon::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string FakeDaemon::wsUrl() const { return "ws://127.0.0.1:" + std::to_string(port_) + options_.wsPath; }
std::string FakeDaemon::pipePath() const { return R"(\\.\pipe\corvane-)" + options_.pipeId; }

void FakeDaemon::reply(const std::string& type, ScriptedReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->replies[type] = std::move(reply);
}

void FakeDaemon::setSelect(SelectBehaviour behaviour, std::string errorOrReason, int closeCode) {
  std::lock_guard lock(impl_->mutex);
  impl_->select = behaviour;
  impl_->selectText = std::move(errorOrReason);
  impl_->selectCode = closeCode;
}

void FakeDaemon::setStatus(json::object document) {
  std::lock_guard lock(impl_->mutex);
  impl_->status = std::move(document);
}

void FakeDaemon::setStatusHttpCode(int code) {
  std::lock_guard lock(impl_->mutex);
  impl_->statusCode = code;
}

void FakeDaemon::onBinary(std::function<void(FakeSession&, const std::string&)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->binaryHandler = std::move(handler);
}

void FakeDaemon::onFrame(std::function<bool(FakeSession&, const json::object&)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->frameHandler = std::move(handler);
}

void FakeDaemon::addFrameHandler(std::function<bool(FakeSession&, const json::object&)> handler) {
  std::lock_guard lock(impl_->mutex);
  auto previous = std::move(impl_->frameHandler);
  impl_->frameHandler = [handler = std::move(handler), previous](FakeSession& session, const json::object& frame) {
    return handler(session, frame) || (previous && previous(session, frame));
  };
}

void FakeDaemon::onHttp(HttpHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->httpHandler = std::move(handler);
}

void FakeDaemon::setPipeProof(PipeProof proof) {
  std::lock_guard lock(impl_->mutex);
  impl_->pipeProof = proof;
}

void FakeDaemon::setPipeUpgradeStatus(int status) {
  std::lock_guard lock(impl_->mutex);
  impl_->pipeUpgradeStatus = status;
}

void FakeDaemon::setPipeSilent(bool silent) {
  std::lock_guard lock(impl_->mutex);
  impl_->pipeSilent = silent;
}

void FakeDaemon::stopAccepting() {
  std::promise<void> done;
  asio::post(impl_->io, [this, &done] {
    beast::error_code ignored;
    impl_->acceptor.cancel(ignored);
    done.set_value();
  });
  done.get_future().wait();
}

std::vector<json::object> FakeDaemon::received() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<json::object> out;
  out.reserve(impl_->received.size());
  for (const auto& frame : impl_->received) out.push_back(*frame);
  return out;
}

std::vector<json::object> FakeDaemon::receivedOfType(const std::string& type) const {
  std::vector<json::object> out;
  for (auto& f : received()) {
    if (f.contains("type") && f.at("type").is_string() && f.at("type").get_string() == type) out.push_back(f);
  }
  return out;
}

size_t FakeDaemon::sessionCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sessions.size();
}

std::shared_ptr<FakeSession> FakeDaemon::session(size_t index) const {
  std::lock_guard lock(impl_->mutex);
  return index < impl_->sessions.size() ? impl_->sessions[index] : nullptr;
}

std::shared_ptr<FakeSession> FakeDaemon::latestSession() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sessions.empty() ? nullptr : impl_->sessions.back();
}

size_t FakeDaemon::statusRequests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->statusRequests;
}

size_t FakeDaemon::openPipeConnections() const { return impl_->openPipes.load(); }

size_t FakeDaemon::pipeRequests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pipeRequests;
}

json::object FakeDaemon::defaultStatus() const {
  json::object localWs;
  localWs["path"] = options_.wsPath;
  localWs["protocolVersion"] = 1;
  localWs["terminalProtocolVersion"] = 3;
  localWs["e2ee"] = false;
  json::object doc;
  doc["pid"] = 4321;
  doc["version"] = "1.4.0";
  doc["computerId"] = options_.computerId;
  doc["machineId"] = options_.machines.empty() ? "" : options_.machines.front();
  doc["connected"] = true;
  doc["signedIn"] = true;
  doc["discoveryReady"] = true;
  doc["localWs"] = std::move(localWs);
  doc["sessions"] = json::array();
  return doc;
}

void FakeDaemon::writeRecords(const std::string& dataDir, std::optional<int> recordedPort) const {
  std::filesystem::create_directories(dataDir);
  json::object record;
  record["pipe"] = pipePath();
  record["port"] = recordedPort.value_or(port_);
  std::ofstream(dataDir + "/daemon-" + std::to_string(recordedPort.value_or(port_)) + ".json") << json::serialize(record);
  std::ofstream(dataDir + "/daemon-token") << options_.tokenHex << "\n";
}

}  // namespace corvane::fake
