#include "app/http/tcp_http_transport.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <strings.h>

#include "app/http/io_thread.h"
#include "app/http/url.h"

namespace corvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr uint64_t kMaxBody = 64ull * 1024 * 1024;

enum class Phase { connecting, sending, receiving };

// I/O-thread side of one exchange.
struct IoExchange : std::enable_shared_from_this<IoExchange> {
  explicit IoExchange(asio::io_context& ctx) : resolver(ctx), stream(ctx) {}
  tcp::resolver resolver;
  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  http::request<http::string_body> req;
  http::response_parser<http::string_body> parser;
  void abort() {
    beast::error_code ignored;
    resolver.cancel();
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.socket().close(ignored);
  }
};

struct UiExchange {
  HttpRequest request;
  Completer<HttpResponse> result;
  Timer timer;
  std::shared_ptr<IoExchange> io;
};

}  // namespace

struct TcpHttpTransport::Registry : std::enable_shared_from_this<TcpHttpTransport::Registry> {
  std::map<uint64_t, std::shared_ptr<UiExchange>> live;
  uint64_t nextId = 1;

  void armPhase(uint64_t id, Phase phase) {
    auto it = live.find(id);
    if (it == live.end()) return;
    auto& ex = *it->second;
    std::optional<Duration> limit;
    HttpFailureKind kind = HttpFailureKind::connectTimeout;
    switch (phase) {
      case Phase::connecting: limit = ex.request.connectTimeout; kind = HttpFailureKind::connectTimeout; break;
      case Phase::sending: limit = ex.request.sendTimeout; kind = HttpFailureKind::sendTimeout; break;
      case Phase::receiving: limit = ex.request.receiveTimeout; kind = HttpFailureKind::receiveTimeout; break;
    }
    ex.timer.cancel();
    if (!limit) return;
    std::weak_ptr<Registry> weak = shared_from_this();
    ex.timer = Loop::current().startTimer(*limit, [weak, id, kind, limit] {
      if (auto r = weak.lock()) {
        r->fail(id, kind, std::string(httpFailureKindName(kind)) + " after " +
                              std::to_string(std::chrono::duration_cast<milliseconds>(*limit).count()) + " ms");
      }
    });
  }
  void fail(uint64_t id, HttpFailureKind kind, const std::string& message) {
    auto it = live.find(id);
    if (it == live.end()) return;
    auto ex = it->second;
    live.erase(it);
    ex->timer.cancel();
    asio::post(IoThread::shared().context(), [io = ex->io] { io->abort(); });
    ex->result.fail(HttpFailure(kind, message, ex->request));
  }
  void complete(uint64_t id, HttpResponse response) {
    auto it = live.find(id);
    if (it == live.end()) return;
    auto ex = it->second;
    live.erase(it);
    ex->timer.cancel();
    ex->result.complete(std::move(response));
  }
};

TcpHttpTransport::TcpHttpTransport() : registry_(std::make_shared<Registry>()) {}

TcpHttpTransport::~TcpHttpTransport() { close(true); }

void TcpHttpTransport::close(bool) {
  std::vector<uint64_t> ids;
  for (auto& [id, _] : registry_->live) ids.push_back(id);
  for (auto id : ids) registry_->fail(id, HttpFailureKind::cancelled, "the HTTP client was closed");
}

Future<HttpResponse> TcpHttpTransport::fetch(const HttpRequest& request) {
  Url u;
  try {
    u = Url::parse(request.url);
  } catch (const std::exception& e) {
    return Future<HttpResponse>::failed(HttpFailure(HttpFailureKind::unknown, e.what(), request));
  }
  if (u.scheme != "http") {
    return Future<HttpResponse>::failed(HttpFailure(HttpFailureKind::unknown, "only http:// is supported", request));
  }
  auto ex = std::make_shared<UiExchange>();
  ex->request = request;
  ex->io = std::make_shared<IoExchange>(IoThread::shared().context());
  uint64_t id = registry_->nextId++;
  registry_->live[id] = ex;
  auto fut = ex->result.future();
  registry_->armPhase(id, Phase::connecting);

  auto& req = ex->io->req;
  req.method_string(request.method);
  req.target(u.target());
  req.version(11);
  req.set(http::field::host, u.host + ":" + std::to_string(u.port));
  for (const auto& [k, v] : request.headers) {
    if (strcasecmp(k.c_str(), "content-length") == 0 || strcasecmp(k.c_str(), "host") == 0) continue;
    req.insert(k, v);
  }
  req.set(http::field::connection, "close");
  req.body() = request.body;
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT") req.prepare_payload();
  ex->io->parser.body_limit(kMaxBody);

  std::weak_ptr<Registry> weak = registry_;
  LoopPoster poster = Loop::current().poster();
  auto toUi = [weak, poster, id](std::function<void(Registry&)> fn) {
    poster.post([weak, fn = std::move(fn)] {
      if (auto r = weak.lock()) fn(*r);
    });
  };
  auto connectionError = [toUi, id](const std::string& what) {
    toUi([id, what](Registry& r) { r.fail(id, HttpFailureKind::connectionError, what); });
  };
  auto io = ex->io;
  asio::post(IoThread::shared().context(), [io, u, toUi, connectionError, id] {
    io->resolver.async_resolve(u.host, std::to_string(u.port), [io, toUi, connectionError, id](
                                                                  beast::error_code ec, tcp::resolver::results_type rs) {
      if (ec) return connectionError("could not resolve the host: " + ec.message());
      io->stream.async_connect(rs, [io, toUi, connectionError, id](beast::error_code ec, const tcp::endpoint&) {
        if (ec) return connectionError("connection failed: " + ec.message());
        toUi([id](Registry& r) { r.armPhase(id, Phase::sending); });
        http::async_write(io->stream, io->req, [io, toUi, connectionError, id](beast::error_code ec, size_t) {
          if (ec) return connectionError("sending failed: " + ec.message());
          toUi([id](Registry& r) { r.armPhase(id, Phase::receiving); });
          http::async_read(io->stream, io->buffer, io->parser, [io, toUi, id](beast::error_code ec, size_t) {
            if (ec) {
              auto kind = ec == http::error::body_limit || ec == http::error::bad_version ||
                                  ec == http::error::bad_status || ec == http::error::bad_field
                              ? HttpFailureKind::unknown
                              : HttpFailureKind::connectionError;
              std::string what = "receiving failed: " + ec.message();
              toUi([id, kind, what](Registry& r) { r.fail(id, kind, what); });
              return;
            }
            auto& msg = io->parser.get();
            HttpResponse res;
            res.status = static_cast<int>(msg.result_int());
            for (const auto& f : msg) res.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
            res.body = std::move(msg.body());
            io->abort();
            toUi([id, res = std::move(res)](Registry& r) mutable { r.complete(id, std::move(res)); });
          });
        });
      });
    });
  });
  return fut;
}

}  // namespace corvane
