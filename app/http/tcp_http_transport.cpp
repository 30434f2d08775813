#include "app/http/tcp_http_transport.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <map>
#include <strings.h>

#include "app/http/io_thread.h"
#include "app/http/tls_client.h"
#include "app/http/url.h"

namespace corvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr uint64_t kMaxBody = 64ull * 1024 * 1024;
// The body goes out in writes of at most this size, each reported as progress.
constexpr size_t kWriteChunk = 64 * 1024;

enum class Phase { connecting, sending, receiving };

using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// I/O-thread side of one exchange: a plain stream for http, a TLS one for
// https. Every step checks `aborted` first, so that a step queued before
// an abort does not open or use the connection again.
struct IoExchange {
  IoExchange(asio::io_context& ctx, std::shared_ptr<asio::ssl::context> tlsContext)
      : tlsContext(std::move(tlsContext)), resolver(ctx) {
    if (this->tlsContext) {
      tls.emplace(ctx, *this->tlsContext);
    } else {
      plain.emplace(ctx);
    }
  }
  std::shared_ptr<asio::ssl::context> tlsContext;  // outlives the stream that uses it
  tcp::resolver resolver;
  std::optional<beast::tcp_stream> plain;
  std::optional<TlsStream> tls;
  beast::flat_buffer buffer;
  http::request<http::string_body> req;
  std::optional<http::request_serializer<http::string_body>> serializer;
  bool reportsProgress = false;
  bool reportsReceived = false;
  int64_t bodySent = 0;
  http::response_parser<http::string_body> parser;
  bool aborted = false;

  beast::tcp_stream& lowest() { return tls ? beast::get_lowest_layer(*tls) : *plain; }
  void abort() {
    aborted = true;
    beast::error_code ignored;
    resolver.cancel();
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    lowest().socket().close(ignored);
  }
};

struct UiExchange {
  HttpRequest request;
  Completer<HttpResponse> result;
  Timer timer;
  HttpCancelSubscription cancelWatch;
  std::shared_ptr<IoExchange> io;
};

}  // namespace

struct TcpHttpTransport::Registry : std::enable_shared_from_this<TcpHttpTransport::Registry> {
  std::map<uint64_t, std::shared_ptr<UiExchange>> live;
  uint64_t nextId = 1;
  // Set on the first https request unless extra roots made it earlier.
  std::shared_ptr<asio::ssl::context> tls;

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
  void cancel(uint64_t id) {
    auto it = live.find(id);
    if (it == live.end()) return;
    const auto& token = it->second->request.cancelToken;
    std::string reason = token ? token->reason() : std::string();
    fail(id, HttpFailureKind::cancelled, reason.empty() ? "the request was cancelled" : reason);
  }
  void progress(uint64_t id, int64_t sent, int64_t total) {
    auto it = live.find(id);
    if (it == live.end()) return;
    auto ex = it->second;  // the callback may end the exchange
    if (ex->request.onSendProgress) ex->request.onSendProgress(sent, total);
  }
  void received(uint64_t id, int64_t n) {
    auto it = live.find(id);
    if (it == live.end()) return;
    auto ex = it->second;  // the callback may end the exchange
    if (ex->request.onReceiveProgress) ex->request.onReceiveProgress(n);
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

namespace {

// Hands what the I/O thread learns about one exchange to the UI loop.
struct Report {
  LoopPoster poster;
  std::weak_ptr<TcpHttpTransport::Registry> registry;
  uint64_t id;

  void toUi(std::function<void(TcpHttpTransport::Registry&)> fn) const {
    poster.post([weak = registry, fn = std::move(fn)] {
      if (auto r = weak.lock()) fn(*r);
    });
  }
  void phase(Phase p) const {
    toUi([id = id, p](TcpHttpTransport::Registry& r) { r.armPhase(id, p); });
  }
  void fail(HttpFailureKind kind, std::string what) const {
    toUi([id = id, kind, what = std::move(what)](TcpHttpTransport::Registry& r) { r.fail(id, kind, what); });
  }
  void progress(int64_t sent, int64_t total) const {
    toUi([id = id, sent, total](TcpHttpTransport::Registry& r) { r.progress(id, sent, total); });
  }
  void received(int64_t n) const {
    toUi([id = id, n](TcpHttpTransport::Registry& r) { r.received(id, n); });
  }
  void done(HttpResponse res) const {
    toUi([id = id, res = std::move(res)](TcpHttpTransport::Registry& r) mutable { r.complete(id, std::move(res)); });
  }
};

void receiveFailed(beast::error_code ec, const Report& report) {
  // A TLS stream cut without close_notify stays a connection error: a
  // truncated answer must not pass for a whole one.
  auto kind = ec == http::error::body_limit || ec == http::error::bad_version || ec == http::error::bad_status ||
                      ec == http::error::bad_field
                  ? HttpFailureKind::unknown
                  : HttpFailureKind::connectionError;
  report.fail(kind, "receiving failed: " + ec.message());
}

void received(const std::shared_ptr<IoExchange>& io, const Report& report) {
  auto& msg = io->parser.get();
  HttpResponse res;
  res.status = static_cast<int>(msg.result_int());
  for (const auto& f : msg) res.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  res.body = std::move(msg.body());
  io->abort();
  report.done(std::move(res));
}

// Reads in steps, reporting the body's length after each.
template <class Stream>
void receiveInSteps(std::shared_ptr<IoExchange> io, Stream& stream, Report report) {
  http::async_read_some(stream, io->buffer, io->parser, [io, &stream, report](beast::error_code ec, size_t) {
    if (io->aborted) return;
    if (ec) return receiveFailed(ec, report);
    report.received(static_cast<int64_t>(io->parser.get().body().size()));
    if (io->parser.is_done()) return received(io, report);
    receiveInSteps(io, stream, report);
  });
}

template <class Stream>
void receive(std::shared_ptr<IoExchange> io, Stream& stream, Report report) {
  report.phase(Phase::receiving);
  if (io->reportsReceived) return receiveInSteps(io, stream, report);
  http::async_read(stream, io->buffer, io->parser, [io, report](beast::error_code ec, size_t) {
    if (io->aborted) return;
    if (ec) return receiveFailed(ec, report);
    received(io, report);
  });
}

// Writes the body one chunk at a time, reporting the bytes sent after each.
template <class Stream>
void sendBody(std::shared_ptr<IoExchange> io, Stream& stream, Report report) {
  if (io->serializer->is_done()) return receive(io, stream, report);
  http::async_write_some(stream, *io->serializer, [io, &stream, report](beast::error_code ec, size_t n) {
    if (io->aborted) return;
    if (ec) return report.fail(HttpFailureKind::connectionError, "sending failed: " + ec.message());
    auto total = static_cast<int64_t>(io->req.body().size());
    auto sent = std::min(total, io->bodySent + static_cast<int64_t>(n));
    if (io->serializer->is_done()) sent = total;
    if (io->reportsProgress && sent > io->bodySent) report.progress(sent, total);
    io->bodySent = sent;
    sendBody(io, stream, report);
  });
}

// Writes the request and reads the answer on an open (and, for https,
// verified) stream.
template <class Stream>
void sendAndReceive(std::shared_ptr<IoExchange> io, Stream& stream, Report report) {
  report.phase(Phase::sending);
  io->serializer.emplace(io->req);
  io->serializer->limit(kWriteChunk);
  http::async_write_header(stream, *io->serializer, [io, &stream, report](beast::error_code ec, size_t) {
    if (io->aborted) return;
    if (ec) return report.fail(HttpFailureKind::connectionError, "sending failed: " + ec.message());
    sendBody(io, stream, report);
  });
}

void handshake(std::shared_ptr<IoExchange> io, const std::string& host, Report report) {
  if (!prepareTlsClient(io->tls->native_handle(), host)) {
    return report.fail(HttpFailureKind::unknown, "could not set up TLS for " + host);
  }
  io->tls->async_handshake(asio::ssl::stream_base::client, [io, report](beast::error_code ec) {
    if (io->aborted) return;
    if (ec) {
      if (auto refused = certificateRefusal(io->tls->native_handle())) {
        return report.fail(HttpFailureKind::badCertificate, *refused);
      }
      return report.fail(HttpFailureKind::connectionError, "TLS handshake failed: " + ec.message());
    }
    sendAndReceive(io, *io->tls, report);
  });
}

void start(std::shared_ptr<IoExchange> io, const Url& u, Report report) {
  if (io->aborted) return;
  io->resolver.async_resolve(u.host, std::to_string(u.port), [io, host = u.host, report](
                                                                 beast::error_code ec, tcp::resolver::results_type rs) {
    if (io->aborted) return;
    if (ec) return report.fail(HttpFailureKind::connectionError, "could not resolve the host: " + ec.message());
    io->lowest().async_connect(rs, [io, host, report](beast::error_code ec, const tcp::endpoint&) {
      if (io->aborted) return;
      if (ec) return report.fail(HttpFailureKind::connectionError, "connection failed: " + ec.message());
      if (io->tls) return handshake(io, host, report);  // still under the connect time-out
      sendAndReceive(io, *io->plain, report);
    });
  });
}

}  // namespace

TcpHttpTransport::TcpHttpTransport(TcpHttpTransportOptions options) : registry_(std::make_shared<Registry>()) {
  if (!options.extraRootCertificatesPem.empty()) registry_->tls = makeTlsClientContext(options.extraRootCertificatesPem);
}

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
  if (u.scheme != "http" && u.scheme != "https") {
    return Future<HttpResponse>::failed(
        HttpFailure(HttpFailureKind::unknown, "only http:// and https:// are supported", request));
  }
  if (u.secure() && !registry_->tls) registry_->tls = tlsClientContext();
  auto ex = std::make_shared<UiExchange>();
  ex->request = request;
  ex->io = std::make_shared<IoExchange>(IoThread::shared().context(), u.secure() ? registry_->tls : nullptr);
  uint64_t id = registry_->nextId++;
  registry_->live[id] = ex;
  auto fut = ex->result.future();
  registry_->armPhase(id, Phase::connecting);

  auto& req = ex->io->req;
  req.method_string(request.method);
  req.target(u.target());
  req.version(11);
  req.set(http::field::host, u.hostHeader());
  for (const auto& [k, v] : request.headers) {
    if (strcasecmp(k.c_str(), "content-length") == 0 || strcasecmp(k.c_str(), "host") == 0) continue;
    req.insert(k, v);
  }
  req.set(http::field::connection, "close");
  req.body() = request.body;
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT") req.prepare_payload();
  ex->io->parser.body_limit(request.maxBodyBytes.value_or(kMaxBody));
  ex->io->reportsProgress = static_cast<bool>(request.onSendProgress);
  ex->io->reportsReceived = static_cast<bool>(request.onReceiveProgress);

  Report report{Loop::current().poster(), registry_, id};
  asio::post(IoThread::shared().context(), [io = ex->io, u, report] { start(io, u, report); });
  if (request.cancelToken) {
    // Closes the connection at once rather than at its time-out.
    std::weak_ptr<Registry> weak = registry_;
    ex->cancelWatch = request.cancelToken->onCancel([weak, id] {
      if (auto r = weak.lock()) r->cancel(id);
    });
  }
  return fut;
}

}  // namespace corvane
