#include "app/ws/unix_pipe_connection.h"

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <deque>

#include "app/http/io_thread.h"
#include "app/platform/file_system.h"
#include "app/ws/pipe_failure.h"

namespace corvane {

namespace asio = boost::asio;
using local = asio::local::stream_protocol;

namespace {

struct UiSide {
  std::function<void(std::string)> onData;
  std::function<void(std::exception_ptr)> onEnd;
  std::deque<std::string> early;
  bool endedEarly = false;
  std::exception_ptr earlyFailure;
  bool listening = false;
  bool closed = false;
  bool ended = false;
  std::optional<Completer<void>> closeResult;

  void data(std::string chunk) {
    if (ended || closed) return;
    if (!listening) {
      early.push_back(std::move(chunk));
      return;
    }
    onData(std::move(chunk));
  }
  void end(std::exception_ptr failure) {
    if (ended) return;
    if (!listening) {
      endedEarly = true;
      earlyFailure = failure;
      return;
    }
    ended = true;
    auto cb = std::move(onEnd);
    onData = nullptr;
    if (cb) cb(closed ? nullptr : failure);
  }
};

struct IoSide : std::enable_shared_from_this<IoSide> {
  explicit IoSide(asio::io_context& ctx, LoopPoster p) : socket(ctx), poster(std::move(p)) {}
  local::socket socket;
  LoopPoster poster;
  std::weak_ptr<UiSide> ui;
  std::array<char, 65536> buffer{};
  std::deque<std::string> out;
  bool writing = false;
  bool closeAfterWrites = false;
  bool finished = false;
  std::function<void()> onClosed;

  void toUi(std::function<void(UiSide&)> fn) {
    poster.post([ui = ui, fn = std::move(fn)] {
      if (auto s = ui.lock()) fn(*s);
    });
  }
  void read() {
    socket.async_read_some(asio::buffer(buffer), [self = shared_from_this()](boost::system::error_code ec, size_t n) {
      if (n > 0) {
        std::string chunk(self->buffer.data(), n);
        self->toUi([chunk = std::move(chunk)](UiSide& s) mutable { s.data(std::move(chunk)); });
      }
      if (ec) {
        bool clean = ec == asio::error::eof || ec == asio::error::operation_aborted || ec == asio::error::connection_reset;
        self->toUi([clean, code = ec.value()](UiSide& s) {
          s.end(clean ? nullptr : std::make_exception_ptr(PipeIoFailed(code)));
        });
        return;
      }
      self->read();
    });
  }
  void write(std::string bytes) {
    if (finished) return;
    out.push_back(std::move(bytes));
    if (!writing) writeNext();
  }
  void writeNext() {
    if (out.empty()) {
      writing = false;
      if (closeAfterWrites) shutdown();
      return;
    }
    writing = true;
    asio::async_write(socket, asio::buffer(out.front()), [self = shared_from_this()](boost::system::error_code ec, size_t) {
      self->out.pop_front();
      if (ec) {
        self->out.clear();
        self->writing = false;
        self->toUi([](UiSide& s) { s.end(std::make_exception_ptr(PipeBroken())); });
        if (self->closeAfterWrites) self->shutdown();
        return;
      }
      self->writeNext();
    });
  }
  void close() {
    closeAfterWrites = true;
    if (!writing) shutdown();
  }
  void shutdown() {
    if (finished) return;
    finished = true;
    // Told before the peer can see the end, so whoever watches the peer
    // finds this side's notice already posted.
    if (onClosed) onClosed();
    boost::system::error_code ignored;
    socket.shutdown(local::socket::shutdown_both, ignored);
    socket.close(ignored);
  }
};

class UnixPipeConnection final : public PipeConnection {
 public:
  UnixPipeConnection(std::shared_ptr<IoSide> io, std::shared_ptr<UiSide> ui) : io_(std::move(io)), ui_(std::move(ui)) {}
  ~UnixPipeConnection() override {
    if (!ui_->closed) asio::post(io_->socket.get_executor(), [io = io_] { io->shutdown(); });
  }
  void listen(std::function<void(std::string)> onData, std::function<void(std::exception_ptr)> onEnd) override {
    ui_->listening = true;
    ui_->onData = std::move(onData);
    ui_->onEnd = std::move(onEnd);
    auto early = std::move(ui_->early);
    for (auto& c : early) ui_->data(std::move(c));
    if (ui_->endedEarly) ui_->end(ui_->earlyFailure);
  }
  void add(std::string bytes) override {
    if (bytes.empty() || ui_->closed) return;
    asio::post(io_->socket.get_executor(), [io = io_, b = std::move(bytes)]() mutable { io->write(std::move(b)); });
  }
  Future<void> close() override {
    if (ui_->closeResult) return ui_->closeResult->future();
    ui_->closed = true;
    Completer<void> done;
    ui_->closeResult = done;
    std::weak_ptr<UiSide> weak = ui_;
    auto poster = io_->poster;
    asio::post(io_->socket.get_executor(), [io = io_, weak, poster] {
      io->onClosed = [weak, poster] {
        poster.post([weak] {
          auto s = weak.lock();
          if (!s) return;
          if (s->listening) {
            s->end(nullptr);
          } else {
            s->ended = true;
          }
          if (s->closeResult && !s->closeResult->isCompleted()) s->closeResult->complete();
        });
      };
      if (io->finished) {
        io->onClosed();
      } else {
        io->close();
      }
    });
    return done.future();
  }

 private:
  std::shared_ptr<IoSide> io_;
  std::shared_ptr<UiSide> ui_;
};

}  // namespace

std::string unixSocketPathForPipe(const std::string& socketDir, const std::string& pipePath) {
  auto slash = pipePath.find_last_of("\\/");
  return joinPath(socketDir, pipePath.substr(slash == std::string::npos ? 0 : slash + 1) + ".sock");
}

PipeOpener unixSocketPipeOpener(std::string socketDir) {
  return [socketDir](const std::string& path, Duration) -> Future<std::shared_ptr<PipeConnection>> {
    Completer<std::shared_ptr<PipeConnection>> result;
    auto io = std::make_shared<IoSide>(IoThread::shared().context(), Loop::current().poster());
    auto ui = std::make_shared<UiSide>();
    io->ui = ui;
    std::string socketPath = unixSocketPathForPipe(socketDir, path);
    auto pending = std::make_shared<Completer<std::shared_ptr<PipeConnection>>>(result);
    auto fut = result.future();
    asio::post(IoThread::shared().context(), [io, ui = std::move(ui), pending = std::move(pending), socketPath]() mutable {
      io->socket.async_connect(local::endpoint(socketPath), [io, ui = std::move(ui), pending = std::move(pending)](
                                                                boost::system::error_code ec) mutable {
        if (!ec) io->read();
        io->poster.post([io, ui = std::move(ui), pending = std::move(pending), ec]() mutable {
          if (ec) {
            if (ec == asio::error::not_found || ec.value() == ENOENT || ec == asio::error::connection_refused) {
              pending->fail(PipeAbsent());
            } else {
              pending->fail(PipeOpenFailed(ec.value()));
            }
            return;
          }
          pending->complete(std::shared_ptr<PipeConnection>(std::make_shared<UnixPipeConnection>(io, ui)));
        });
      });
    });
    return fut;
  };
}

}  // namespace corvane
