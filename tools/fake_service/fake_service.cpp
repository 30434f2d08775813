#include "tools/fake_service/fake_service.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace corvane::fake {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

ServiceReply ServiceReply::data(json::value data, int status) {
  json::object body;
  body["success"] = true;
  body["data"] = std::move(data);
  return raw(status, json::serialize(body), "application/json");
}

ServiceReply ServiceReply::error(int status, std::string code, std::string message) {
  json::object error;
  error["code"] = std::move(code);
  error["message"] = std::move(message);
  json::object body;
  body["success"] = false;
  body["error"] = std::move(error);
  return raw(status, json::serialize(body), "application/json");
}

ServiceReply ServiceReply::raw(int status, std::string body, std::string contentType) {
  ServiceReply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

std::optional<std::string> ReceivedRequest::header(const std::string& lowerCaseName) const {
  for (const auto& [k, v] : headers) {
    if (k == lowerCaseName) return v;
  }
  return std::nullopt;
}

json::value ReceivedRequest::json() const {
  boost::system::error_code ec;
  json::value v = json::parse(body, ec);
  return ec ? json::value() : v;
}

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string textOf(const json::value& v, const char* key) {
  const json::object* o = v.if_object();
  const json::value* member = o ? o->if_contains(key) : nullptr;
  return member && member->is_string() ? std::string(member->get_string()) : std::string();
}

// Replies of the device and pairing calls that keep no state.
std::optional<ServiceReply> staticReply(const std::string& method, const std::string& path) {
  static const std::string zeroHash = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  auto head = [](int seq, const std::string& hash) {
    json::object h;
    h["seq"] = seq;
    h["hash"] = hash;
    return h;
  };
  auto ok = [](json::object body) { return ServiceReply::raw(200, json::serialize(body), "application/json"); };
  if (method == "POST" && path == "/api/auth/handoff") return ServiceReply::data(json::object{{"code", "HANDOFF-1"}, {"expiresIn", 120}});
  if (method == "POST" && path == "/api/auth/qr/lookup") return ServiceReply::data(json::object{{"label", "Phone"}, {"kind", "viewer"}});
  if (method == "POST" && (path == "/api/auth/qr/approve" || path == "/api/auth/qr/deny")) return ServiceReply::data(nullptr);
  if (method == "POST" && path == "/api/pair") return ok({{"paired", true}});
  if (method == "GET" && path == "/api/devices") return ok({{"devices", json::array()}});
  if (method == "POST" && path == "/api/devices/dismiss") return ok({{"ok", true}});
  if (method == "POST" && path == "/api/devices/remove") return ok({{"ok", true}});
  if (method == "GET" && path == "/api/devices/history") return ok({{"entries", json::array()}});
  if (method == "POST" && path == "/api/devices/rebaseline") return ok({{"added", json::array()}, {"removed", json::array()}});
  if (method == "GET" && path == "/api/device-keys") {
    return ServiceReply::data(json::object{{"acct", "acct-1"}, {"head", head(0, zeroHash)}, {"entries", json::array()}});
  }
  if (method == "POST" && path == "/api/device-keys") return ServiceReply::data(json::object{{"head", head(1, "h1")}});
  if (method == "GET" && path == "/api/device-keys/seen") return ServiceReply::data(json::object{{"seen", json::object()}});
  if (method == "GET" && path == "/api/device-keys/acks") return ServiceReply::data(json::object{{"acks", json::array()}});
  if (method == "POST" && path == "/api/device-keys/acks") return ServiceReply::data(nullptr);
  return std::nullopt;
}

}  // namespace

struct FakeService::Impl {
  explicit Impl(FakeService& s) : service(s), acceptor(io), work(asio::make_work_guard(io)) {}

  FakeService& service;
  asio::io_context io;
  tcp::acceptor acceptor;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::thread thread;

  mutable std::mutex mutex;
  std::map<std::string, std::deque<ServiceReply>> scripts;
  json::array machines;
  json::array sharedMachines;
  bool stale = false;
  json::array shares;
  json::object me{{"id", "user-1"}, {"name", "Ada"}, {"email", "ada@example.invalid"}};
  std::string accessToken;
  std::string refreshToken;
  bool accessRevoked = false;
  size_t refreshes = 0;
  std::vector<ReceivedRequest> received;
  std::vector<Route> routes;

  ServiceReply handle(const ReceivedRequest& r);
  ServiceReply refresh(const ReceivedRequest& r);
  ServiceReply builtIn(const ReceivedRequest& r);
  void accept();
};

ServiceReply FakeService::Impl::refresh(const ReceivedRequest& r) {
  if (textOf(r.json(), "refreshToken") != refreshToken || refreshToken.empty()) {
    return ServiceReply::error(401, "REFRESH_TOKEN_INVALID", "The refresh token is not valid.");
  }
  ++refreshes;
  accessToken = "access-" + std::to_string(refreshes + 1);
  refreshToken = "refresh-" + std::to_string(refreshes + 1);
  accessRevoked = false;
  json::object data;
  data["token"] = accessToken;
  data["refreshToken"] = refreshToken;
  data["expiresIn"] = service.options_.expiresIn;
  return ServiceReply::data(std::move(data));
}

ServiceReply FakeService::Impl::builtIn(const ReceivedRequest& r) {
  const std::string& m = r.method;
  const std::string& p = r.path;
  if (m == "GET" && p == "/api/machines") {
    return ServiceReply::data(json::object{{"machines", machines}, {"sharedMachines", sharedMachines}, {"stale", stale}});
  }
  if (m == "GET" && p == "/api/corvane-shares") return ServiceReply::data(json::object{{"machines", shares}});
  const std::string machinePrefix = "/api/machines/";
  if (p.rfind(machinePrefix, 0) == 0 && (m == "DELETE" || m == "PATCH")) {
    std::string id = p.substr(machinePrefix.size());
    for (auto it = machines.begin(); it != machines.end(); ++it) {
      if (textOf(*it, "machineId") != id) continue;
      if (m == "DELETE") {
        machines.erase(it);
        return ServiceReply::data(nullptr);
      }
      std::string name = textOf(r.json(), "name");
      it->as_object()["name"] = name;
      return ServiceReply::data(json::object{{"machineId", id}, {"name", name}});
    }
    return ServiceReply::error(404, "MACHINE_NOT_FOUND", "No such machine.");
  }
  if (p == "/api/auth/me" && m == "GET") return ServiceReply::data(me);
  if (p == "/api/auth/me" && m == "PATCH") {
    me["name"] = textOf(r.json(), "name");
    return ServiceReply::data(me);
  }
  if (auto reply = staticReply(m, p)) return *reply;
  return ServiceReply::error(404, "NOT_FOUND", "No such endpoint.");
}

ServiceReply FakeService::Impl::handle(const ReceivedRequest& r) {
  std::lock_guard lock(mutex);
  received.push_back(r);
  bool isRefresh = r.method == "POST" && r.path == "/api/auth/refresh";
  if (service.options_.requireBearer && !isRefresh) {
    if (accessRevoked || r.header("authorization") != "Bearer " + accessToken) {
      return ServiceReply::error(401, "UNAUTHORIZED", "Sign in to continue.");
    }
  }
  if (auto it = scripts.find(r.method + " " + r.path); it != scripts.end() && !it->second.empty()) {
    ServiceReply reply = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    return reply;
  }
  if (isRefresh) return refresh(r);
  for (const auto& route : routes) {
    if (auto reply = route(r)) return *reply;
  }
  return builtIn(r);
}

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(FakeService::Impl& impl, tcp::socket socket) : impl_(impl), socket_(std::move(socket)), timer_(impl.io) {}
  void start() { read(); }

 private:
  void read() {
    parser_.emplace();
    parser_->body_limit(256u * 1024 * 1024);
    http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (!ec) self->handle();
    });
  }

  void handle() {
    auto& req = parser_->get();
    ReceivedRequest r;
    r.method = std::string(req.method_string());
    std::string target(req.target());
    auto q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string::npos) r.query = target.substr(q + 1);
    for (const auto& f : req) r.headers.emplace_back(lower(std::string(f.name_string())), std::string(f.value()));
    r.body = req.body();
    keepAlive_ = req.keep_alive();
    reply_ = impl_.handle(r);
    if (reply_.delay.count() == 0) return write();
    timer_.expires_after(reply_.delay);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->write();
    });
  }

  void write() {
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply_.status), 11);
    res->set(http::field::content_type, reply_.contentType);
    if (reply_.retryAfter) res->set(http::field::retry_after, *reply_.retryAfter);
    res->keep_alive(keepAlive_);
    res->body() = reply_.body;
    res->prepare_payload();
    http::async_write(socket_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
      if (ec) return;
      if (self->keepAlive_) {
        self->read();
      } else {
        beast::error_code ignored;
        self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
      }
    });
  }

  FakeService::Impl& impl_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  ServiceReply reply_;
  bool keepAlive_ = false;
};

}  // namespace

void FakeService::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    std::make_shared<Connection>(*this, std::move(socket))->start();
    accept();
  });
}

FakeService::FakeService() : FakeService(Options{}) {}

FakeService::FakeService(Options options) : options_(std::move(options)), impl_(std::make_unique<Impl>(*this)) {
  impl_->accessToken = options_.accessToken;
  impl_->refreshToken = options_.refreshToken;
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  impl_->accept();
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

FakeService::~FakeService() {
  impl_->work.reset();
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeService::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeService::script(const std::string& method, const std::string& path, ServiceReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts[method + " " + path].push_back(std::move(reply));
}

void FakeService::addRoutes(Route route) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.push_back(std::move(route));
}

void FakeService::clearScripts() {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts.clear();
}

void FakeService::setMachines(json::array machines, json::array sharedMachines, bool stale) {
  std::lock_guard lock(impl_->mutex);
  impl_->machines = std::move(machines);
  impl_->sharedMachines = std::move(sharedMachines);
  impl_->stale = stale;
}

void FakeService::setShares(json::array machines) {
  std::lock_guard lock(impl_->mutex);
  impl_->shares = std::move(machines);
}

void FakeService::setMe(json::object me) {
  std::lock_guard lock(impl_->mutex);
  impl_->me = std::move(me);
}

std::string FakeService::accessToken() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accessToken;
}

std::string FakeService::refreshToken() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->refreshToken;
}

void FakeService::revokeAccessToken() {
  std::lock_guard lock(impl_->mutex);
  impl_->accessRevoked = true;
}

size_t FakeService::refreshCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->refreshes;
}

std::vector<ReceivedRequest> FakeService::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

std::vector<ReceivedRequest> FakeService::receivedFor(const std::string& method, const std::string& path) const {
  std::vector<ReceivedRequest> out;
  for (auto& r : received()) {
    if (r.method == method && r.path == path) out.push_back(r);
  }
  return out;
}

}  // namespace corvane::fake
