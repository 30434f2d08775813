#include "app/ws/loop_socket_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <system_error>

#include "app/ws/pipe_failure.h"
#include "ui/foundation/loop.h"

namespace corvane {

namespace {

// Reads per readiness: another read only after one that filled the buffer,
// so none comes back empty; the cap lets other work in between.
constexpr size_t kReadChunk = 65536;
constexpr int kReadsPerTurn = 4;
// How long close() lets queued bytes leave before it cuts the socket.
constexpr Duration kCloseFlushLimit = 2s;

class LoopSocketConnection final : public PipeConnection, public std::enable_shared_from_this<LoopSocketConnection> {
 public:
  explicit LoopSocketConnection(int fd) : fd_(fd) {}
  ~LoopSocketConnection() override { release(); }

  // Connects; completes once the socket is connected.
  Future<void> connect(const LoopSocketAddress& address) {
    int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(address.bytes.data()),
                       static_cast<socklen_t>(address.bytes.size()));
    if (rc == 0) {
      startReading();
      return readyVoid();
    }
    if (errno != EINPROGRESS) return Future<void>::failed(std::system_error(errno, std::generic_category()));
    connected_.emplace();
    watch(false, true);
    return connected_->future();
  }

  void listen(std::function<void(std::string)> onData, std::function<void(std::exception_ptr)> onEnd) override {
    listening_ = true;
    onData_ = std::move(onData);
    onEnd_ = std::move(onEnd);
    auto self = shared_from_this();
    auto early = std::move(early_);
    early_.clear();
    for (auto& chunk : early) {
      if (ended_) break;
      onData_(std::move(chunk));
    }
    if (endedEarly_) end(earlyFailure_);
  }

  void add(std::string bytes) override {
    if (bytes.empty() || closed_ || fd_ < 0) return;
    if (out_.empty()) {
      size_t sent = 0;
      if (!writeSome(bytes, sent)) return;
      if (sent == bytes.size()) return;
      bytes.erase(0, sent);
    }
    out_.push_back(std::move(bytes));
    watch(!inputDone_, true);
  }

  Future<void> close() override {
    if (closeResult_) return closeResult_->future();
    closed_ = true;
    closeResult_.emplace();
    auto result = closeResult_->future();
    if (out_.empty() || fd_ < 0) {
      finishClose();
    } else {
      std::weak_ptr<LoopSocketConnection> weak = weak_from_this();
      flushLimit_ = Loop::current().startTimer(kCloseFlushLimit, [weak] {
        if (auto s = weak.lock()) s->finishClose();
      });
    }
    return result;
  }

 private:
  void watch(bool read, bool write) {
    if (watch_.isActive()) {
      watch_.want(read, write);
      return;
    }
    std::weak_ptr<LoopSocketConnection> weak = weak_from_this();
    watch_ = Loop::current().watchSocket(fd_, read, write, [weak](bool readable, bool writable) {
      if (auto s = weak.lock()) s->ready(readable, writable);
    });
  }

  void startReading() {
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // fails harmlessly on Unix sockets
    watch(true, false);
  }

  void ready(bool readable, bool writable) {
    if (connected_) {
      int error = 0;
      socklen_t len = sizeof error;
      if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
      auto done = std::move(*connected_);
      connected_.reset();
      if (error) {
        watch_.cancel();
        done.fail(std::system_error(error, std::generic_category()));
        return;
      }
      startReading();
      done.complete();
      return;
    }
    if (writable) flush();
    if (readable && fd_ >= 0) readSome();
  }

  void readSome() {
    for (int turn = 0; turn < kReadsPerTurn && fd_ >= 0; ++turn) {
      if (buffer_.size() < kReadChunk) buffer_.resize(kReadChunk);
      ssize_t n = ::recv(fd_, buffer_.data(), kReadChunk, 0);
      if (n > 0) {
        data(std::string(buffer_.data(), static_cast<size_t>(n)));
        if (static_cast<size_t>(n) < kReadChunk) return;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      const int code = n == 0 ? 0 : errno;
      const bool clean = code == 0 || code == ECONNRESET;
      inputDone_ = true;
      watch_.want(false, !out_.empty());
      end(clean ? nullptr : std::make_exception_ptr(PipeIoFailed(code)));
      return;
    }
  }

  // False when the socket failed (the input has ended).
  bool writeSome(const std::string& bytes, size_t& sent) {
    while (sent < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      out_.clear();
      end(std::make_exception_ptr(PipeBroken()));
      if (closed_) finishClose();
      return false;
    }
    return true;
  }

  void flush() {
    while (!out_.empty() && fd_ >= 0) {
      size_t sent = 0;
      if (!writeSome(out_.front(), sent)) return;
      if (sent < out_.front().size()) {
        out_.front().erase(0, sent);
        return;
      }
      out_.pop_front();
    }
    if (fd_ < 0) return;
    if (closed_) {
      finishClose();
      return;
    }
    watch(!inputDone_, false);
  }

  void data(std::string chunk) {
    if (ended_ || closed_) return;
    if (!listening_) {
      early_.push_back(std::move(chunk));
      return;
    }
    onData_(std::move(chunk));
  }

  void end(std::exception_ptr failure) {
    if (ended_) return;
    if (!listening_) {
      endedEarly_ = true;
      earlyFailure_ = failure;
      return;
    }
    ended_ = true;
    auto cb = std::move(onEnd_);
    onData_ = nullptr;
    if (cb) cb(closed_ ? nullptr : failure);
  }

  void release() {
    watch_.cancel();
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
  }

  // Ends both directions. The close result completes now, so what waits on
  // it never holds this connection past a loop that ends; the end notice
  // follows as a task, as a connection on another thread would give it.
  void finishClose() {
    flushLimit_.cancel();
    out_.clear();
    release();
    if (connected_) {
      auto connecting = std::move(*connected_);
      connected_.reset();
      connecting.fail(std::system_error(ECANCELED, std::generic_category()));
    }
    if (closeResult_ && !closeResult_->isCompleted()) closeResult_->complete();
    std::weak_ptr<LoopSocketConnection> weak = weak_from_this();
    Loop::current().post([weak] {
      auto s = weak.lock();
      if (!s) return;
      if (s->listening_) {
        s->end(nullptr);
      } else {
        s->ended_ = true;
      }
    });
  }

  int fd_;
  SocketWatch watch_;
  std::optional<Completer<void>> connected_;
  std::string buffer_;
  std::deque<std::string> out_;
  std::function<void(std::string)> onData_;
  std::function<void(std::exception_ptr)> onEnd_;
  std::deque<std::string> early_;
  bool endedEarly_ = false;
  std::exception_ptr earlyFailure_;
  bool listening_ = false;
  bool closed_ = false;
  bool ended_ = false;
  bool inputDone_ = false;
  std::optional<Completer<void>> closeResult_;
  Timer flushLimit_;
};

}  // namespace

std::optional<LoopSocketAddress> loopbackTcpAddress(const std::string& numericHost, int port) {
  if (port <= 0 || port > 65535) return std::nullopt;
  sockaddr_in v4{};
  if (::inet_pton(AF_INET, numericHost.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(port));
    return LoopSocketAddress{AF_INET, std::string(reinterpret_cast<const char*>(&v4), sizeof v4)};
  }
  sockaddr_in6 v6{};
  if (::inet_pton(AF_INET6, numericHost.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(port));
    return LoopSocketAddress{AF_INET6, std::string(reinterpret_cast<const char*>(&v6), sizeof v6)};
  }
  return std::nullopt;
}

std::optional<LoopSocketAddress> unixSocketAddress(const std::string& path) {
  sockaddr_un un{};
  if (path.empty() || path.size() >= sizeof un.sun_path) return std::nullopt;
  un.sun_family = AF_UNIX;
  std::memcpy(un.sun_path, path.data(), path.size());
  return LoopSocketAddress{AF_UNIX, std::string(reinterpret_cast<const char*>(&un), sizeof un)};
}

LoopSocketOpening startLoopSocket(const LoopSocketAddress& address) {
  int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category());
  auto conn = std::make_shared<LoopSocketConnection>(fd);
  auto connected = conn->connect(address);
  return {std::move(conn), std::move(connected)};
}

Future<std::shared_ptr<PipeConnection>> openLoopSocket(LoopSocketAddress address) {
  LoopSocketOpening opening = startLoopSocket(address);
  co_await opening.connected;
  co_return opening.connection;
}

}  // namespace corvane
