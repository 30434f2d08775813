#include "app/http/ws_client.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <map>
#include <mutex>

#include "app/http/io_thread.h"
#include "app/http/tls_client.h"
#include "app/http/url.h"
#include "app/logging/app_log.h"

namespace corvane {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// UI-thread half: listeners and the end state.
struct UiState {
  std::function<void(WsMessage)> onMessage;
  std::function<void()> onDone;
  bool listening = false;
  bool cancelled = false;
  bool ended = false;
  std::deque<WsMessage> early;
  std::optional<int> code;
  std::string reason;
  std::vector<Completer<void>> closeWaiters;

  void deliver(WsMessage m) {
    if (cancelled || ended) return;
    if (!listening) {
      early.push_back(std::move(m));
      return;
    }
    onMessage(std::move(m));
  }
  void end(std::optional<int> c, std::string r) {
    if (ended) return;
    ended = true;
    code = c;
    reason = std::move(r);
    for (auto& w : closeWaiters) w.complete();
    closeWaiters.clear();
    if (listening && !cancelled && onDone) {
      auto done = std::move(onDone);
      onMessage = nullptr;
      done();
    }
  }
};

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

template <class Ws>
Ws makeStream(asio::io_context& ctx, asio::ssl::context& tls) {
  if constexpr (std::is_same_v<Ws, TlsWs>) {
    return Ws(ctx, tls);
  } else {
    return Ws(ctx);
  }
}

// The context for a set of extra roots; one per distinct set, kept for the
// life of the process as streams on the I/O thread may outlive statics.
std::shared_ptr<asio::ssl::context> tlsContextFor(const std::string& extraRootsPem) {
  if (extraRootsPem.empty()) return tlsClientContext();
  static std::mutex mutex;
  static auto* contexts = new std::map<std::string, std::shared_ptr<asio::ssl::context>>();
  std::lock_guard lock(mutex);
  auto& context = (*contexts)[extraRootsPem];
  if (!context) context = makeTlsClientContext(extraRootsPem);
  return context;
}

// I/O-thread half: the stream and its write queue.
template <class Ws>
struct IoSide : std::enable_shared_from_this<IoSide<Ws>> {
  IoSide(asio::io_context& ctx, LoopPoster p, std::shared_ptr<asio::ssl::context> tlsContext)
      : tls(std::move(tlsContext)), resolver(ctx), ws(makeStream<Ws>(ctx, *tls)), poster(std::move(p)) {}
  using std::enable_shared_from_this<IoSide<Ws>>::shared_from_this;

  std::shared_ptr<asio::ssl::context> tls;
  tcp::resolver resolver;
  Ws ws;
  LoopPoster poster;
  std::weak_ptr<UiState> ui;
  beast::flat_buffer buffer;
  std::deque<WsMessage> out;
  bool writing = false;
  bool closing = false;
  bool finished = false;

  void startRead() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
  }
  void onRead(beast::error_code ec) {
    if (ec) {
      if (ec == websocket::error::message_too_big) {
        finish(1009, "incoming message exceeds 32 MiB");
      } else if (ec == websocket::error::closed) {
        auto r = ws.reason();
        finish(r.code == websocket::close_code::none ? std::nullopt : std::optional<int>(r.code),
               std::string(r.reason.c_str()));
      } else {
        finish(std::nullopt, "");
      }
      return;
    }
    WsMessage m{ws.got_binary(), beast::buffers_to_string(buffer.data())};
    buffer.consume(buffer.size());
    poster.post([ui = ui, m = std::move(m)]() mutable {
      if (auto s = ui.lock()) s->deliver(std::move(m));
    });
    startRead();
  }
  void push(WsMessage m) {
    if (finished || (closing && !pendingClose)) return;
    out.push_back(std::move(m));
    if (!writing) writeNext();
  }
  void writeNext() {
    if (out.empty() || finished) {
      writing = false;
      if (pendingClose && !finished) std::exchange(pendingClose, nullptr)();
      return;
    }
    writing = true;
    ws.binary(out.front().binary);
    ws.async_write(asio::buffer(out.front().data), [self = shared_from_this()](beast::error_code ec, size_t) {
      self->out.pop_front();
      if (ec) {
        self->writing = false;
        self->teardown();
        return;
      }
      self->writeNext();
    });
  }
  void close(int code, std::string reason) {
    if (closing || finished) return;
    closing = true;
    auto self = shared_from_this();
    auto doClose = [self, code, reason = std::move(reason)] {
      websocket::close_reason cr(static_cast<websocket::close_code>(code), reason);
      self->ws.async_close(cr, [self](beast::error_code ec) {
        if (ec) self->teardown();
      });
    };
    if (writing) {
      pendingClose = doClose;  // queued messages leave first
    } else {
      doClose();
    }
  }
  std::function<void()> pendingClose;
  void teardown() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws).socket().close(ignored);
    finish(std::nullopt, "");
  }
  void finish(std::optional<int> code, std::string reason) {
    if (finished) return;
    finished = true;
    poster.post([ui = ui, code, reason = std::move(reason)]() mutable {
      if (auto s = ui.lock()) s->end(code, std::move(reason));
    });
  }
};

template <class Ws>
class TcpWsChannel final : public WsChannel {
 public:
  TcpWsChannel(std::shared_ptr<IoSide<Ws>> io, std::shared_ptr<UiState> ui) : io_(std::move(io)), ui_(std::move(ui)) {}
  ~TcpWsChannel() override {
    if (!ui_->ended) {
      ui_->cancelled = true;
      asio::post(io_->ws.get_executor(), [io = io_] { io->teardown(); });
    }
  }

  void listen(std::function<void(WsMessage)> onMessage, std::function<void()> onDone) override {
    if (ui_->listening) throw std::logic_error("WebSocket already listened to");
    ui_->listening = true;
    ui_->onMessage = std::move(onMessage);
    ui_->onDone = std::move(onDone);
    auto early = std::move(ui_->early);
    auto ui = ui_;
    for (auto& m : early) {
      if (ui->cancelled) break;
      ui->onMessage(std::move(m));
    }
    if (ui->ended && !ui->cancelled && ui->onDone) {
      auto done = std::move(ui->onDone);
      done();
    }
  }
  void cancelListen() override {
    ui_->cancelled = true;
    ui_->onMessage = nullptr;
    ui_->onDone = nullptr;
  }
  void send(WsMessage message) override {
    if (ui_->ended) throw std::logic_error("WS is not connected");
    asio::post(io_->ws.get_executor(), [io = io_, m = std::move(message)]() mutable { io->push(std::move(m)); });
  }
  Future<void> close(int code, std::string reason) override {
    if (ui_->ended) return readyVoid();
    Completer<void> c;
    ui_->closeWaiters.push_back(c);
    asio::post(io_->ws.get_executor(), [io = io_, code, reason = std::move(reason)]() mutable {
      io->close(code, std::move(reason));
    });
    return c.future();
  }
  std::optional<int> closeCode() const override { return ui_->code; }
  std::string closeReason() const override { return ui_->reason; }

 private:
  std::shared_ptr<IoSide<Ws>> io_;
  std::shared_ptr<UiState> ui_;
};

struct ConnectState {
  Completer<std::shared_ptr<WsChannel>> result;
  std::shared_ptr<UiState> ui = std::make_shared<UiState>();
};

// Runs the TCP connect, the TLS handshake for wss and the WebSocket
// handshake on the I/O thread; reports to the UI loop.
template <class Ws>
Future<std::shared_ptr<WsChannel>> openOn(const Url& u, WsConnectOptions options) {
  std::shared_ptr<asio::ssl::context> tls;
  try {
    tls = tlsContextFor(options.extraRootCertificatesPem);
  } catch (const std::exception& e) {
    return Future<std::shared_ptr<WsChannel>>::failed(WsConnectError(e.what()));
  }
  auto io = std::make_shared<IoSide<Ws>>(IoThread::shared().context(), Loop::current().poster(), std::move(tls));
  auto state = std::make_shared<ConnectState>();
  io->ui = state->ui;
  auto fut = state->result.future();
  auto report = [poster = io->poster](std::shared_ptr<ConnectState> st, std::shared_ptr<IoSide<Ws>> io,
                                      std::string error) mutable {
    poster.post([st = std::move(st), io = std::move(io), error = std::move(error)]() mutable {
      if (!error.empty()) {
        st->result.fail(WsConnectError(error));
        return;
      }
      st->result.complete(std::shared_ptr<WsChannel>(std::make_shared<TcpWsChannel<Ws>>(std::move(io), st->ui)));
    });
  };
  auto upgrade = [u, options, report](std::shared_ptr<IoSide<Ws>> io, std::shared_ptr<ConnectState> state) mutable {
    websocket::stream_base::timeout t{};
    t.handshake_timeout = options.openTimeout;
    t.idle_timeout = websocket::stream_base::none();
    t.keep_alive_pings = false;
    io->ws.set_option(t);
    io->ws.read_message_max(kWsMaxMessageBytes);
    io->ws.auto_fragment(false);
    auto headers = options.headers;
    io->ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
      for (const auto& [k, v] : headers) req.set(k, v);
    }));
    std::string host = u.hostHeader();
    io->ws.async_handshake(host, u.target(), [io, state = std::move(state), report](beast::error_code ec) mutable {
      if (ec) return report(std::move(state), nullptr, "WebSocket handshake failed: " + ec.message());
      io->startRead();
      report(std::move(state), io, "");
    });
  };
  asio::post(IoThread::shared().context(), [io, state = std::move(state), u, options = std::move(options), report,
                                            upgrade]() mutable {
    io->resolver.async_resolve(
        u.host, std::to_string(u.port),
        [io, state = std::move(state), u, options = std::move(options), report, upgrade](
            beast::error_code ec, tcp::resolver::results_type results) mutable {
          if (ec) return report(std::move(state), nullptr, "could not resolve " + u.host + ": " + ec.message());
          beast::get_lowest_layer(io->ws).expires_after(options.openTimeout);
          beast::get_lowest_layer(io->ws).async_connect(
              results, [io, state = std::move(state), u, report, upgrade](beast::error_code ec,
                                                                           const tcp::endpoint&) mutable {
                if (ec) return report(std::move(state), nullptr, "could not connect: " + ec.message());
                beast::error_code ignored;
                beast::get_lowest_layer(io->ws).socket().set_option(tcp::no_delay(true), ignored);
                if constexpr (std::is_same_v<Ws, TlsWs>) {
                  auto& tls = io->ws.next_layer();
                  if (!prepareTlsClient(tls.native_handle(), u.host)) {
                    return report(std::move(state), nullptr, "could not set up TLS for " + u.host);
                  }
                  tls.async_handshake(asio::ssl::stream_base::client, [io, state = std::move(state), report,
                                                                      upgrade](beast::error_code ec) mutable {
                    if (ec) {
                      auto refused = certificateRefusal(io->ws.next_layer().native_handle());
                      return report(std::move(state), nullptr, "TLS handshake failed: " + refused.value_or(ec.message()));
                    }
                    beast::get_lowest_layer(io->ws).expires_never();
                    upgrade(io, std::move(state));
                  });
                } else {
                  beast::get_lowest_layer(io->ws).expires_never();
                  upgrade(io, std::move(state));
                }
              });
        });
  });
  return fut;
}

}  // namespace

Future<std::shared_ptr<WsChannel>> connectWebSocket(const std::string& url, WsConnectOptions options) {
  Url u;
  try {
    u = Url::parse(url);
  } catch (const std::exception& e) {
    return Future<std::shared_ptr<WsChannel>>::failed(WsConnectError(e.what()));
  }
  if (u.scheme == "ws") return openOn<PlainWs>(u, std::move(options));
  if (u.scheme == "wss") return openOn<TlsWs>(u, std::move(options));
  return Future<std::shared_ptr<WsChannel>>::failed(WsConnectError("not a WebSocket address: " + url));
}

}  // namespace corvane
