#include "app/ws/win/windows_pipe_connection.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "app/ws/pipe_failure.h"
#include "app/ws/win/kernel32_pipe_io.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

constexpr Duration kDrainWait = std::chrono::seconds(2);
constexpr Duration kExitWait = std::chrono::seconds(2);
constexpr Duration kCleanupRetry = std::chrono::milliseconds(100);

bool peerGone(int code) { return code == 109 || code == 232 || code == 233; }

int64_t steadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Present from Windows 10 1607 on; looked up so older systems still run.
void nameThread(const wchar_t* name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set != nullptr) set(GetCurrentThread(), name);
}

// Worker to UI messages; each worker also sends an error notice when it
// fails and an exit notice when it ends.
struct ReaderMessage {
  enum class Kind { opened, data, failed, end, error, exit };
  explicit ReaderMessage(Kind k) : kind(k) {}
  Kind kind;
  intptr_t handle = 0;
  std::string bytes;
  std::string failKind;  // "absent", "busy", "open" or "io"
  int code = 0;
  PipeEnd end = PipeEnd::closedByPeer;
};

struct WriterCommand {
  enum class Kind { write, drain, stop };
  explicit WriterCommand(Kind k, std::string b = {}, int id = 0) : kind(k), bytes(std::move(b)), drainId(id) {}
  Kind kind;
  std::string bytes;
  int drainId = 0;
};

// The writer's command channel; sends after close() are dropped.
class CommandChannel {
 public:
  void send(WriterCommand c) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      queue_.push_back(std::move(c));
    }
    ready_.notify_one();
  }
  WriterCommand take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !queue_.empty(); });
    WriterCommand c = std::move(queue_.front());
    queue_.pop_front();
    return c;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<WriterCommand> queue_;
  bool closed_ = false;
};

struct WriterMessage {
  enum class Kind { ready, drained, failed, error, exit };
  explicit WriterMessage(Kind k) : kind(k) {}
  Kind kind;
  std::shared_ptr<CommandChannel> commands;
  int drainId = 0;
  int code = 0;
};

// The single-subscriber input: chunks wait until someone listens; the end
// (with the first failure added before it, if any) is delivered once.
class InputStream {
 public:
  bool isOpen() const { return open_; }
  void add(std::string chunk) {
    if (!open_) return;
    if (onData_) {
      onData_(std::move(chunk));
    } else {
      buffered_.push_back(std::move(chunk));
    }
  }
  void addError(std::exception_ptr e) {
    if (open_ && !error_) error_ = std::move(e);
  }
  void close() {
    if (!open_) return;
    open_ = false;
    if (listening_) deliverEnd();
  }
  void listen(std::function<void(std::string)> onData, std::function<void(std::exception_ptr)> onEnd) {
    if (listening_) throw std::logic_error("the pipe input has a listener already");
    listening_ = true;
    onData_ = std::move(onData);
    onEnd_ = std::move(onEnd);
    std::deque<std::string> waiting = std::move(buffered_);
    for (auto& chunk : waiting) {
      if (onData_) onData_(std::move(chunk));
    }
    if (!open_) deliverEnd();
  }

 private:
  void deliverEnd() {
    auto end = std::move(onEnd_);
    onEnd_ = nullptr;
    onData_ = nullptr;
    if (end) end(error_);
  }

  bool open_ = true;
  bool listening_ = false;
  std::deque<std::string> buffered_;
  std::exception_ptr error_;
  std::function<void(std::string)> onData_;
  std::function<void(std::exception_ptr)> onEnd_;
};

// Disposes of a worker's PipeIo however the worker ends.
struct Disposer {
  PipeIo& io;
  ~Disposer() {
    try {
      io.dispose();
    } catch (...) {
    }
  }
};

}  // namespace

intptr_t openPipeHandle(PipeIo& io, const std::string& path, int64_t busyWaitMs,
                        const std::function<int64_t()>& nowMs) {
  const int64_t start = nowMs();
  for (;;) {
    PipeIo::Created c = io.create(path);
    if (c.code == 0 && c.handle != -1) return c.handle;
    if (c.code == 2) throw PipeAbsent();
    if (c.code != 231) throw PipeOpenFailed(c.code);
    int64_t remaining = start + busyWaitMs - nowMs();
    if (remaining < 1) throw PipeBusy();
    io.waitFree(path, static_cast<uint32_t>(remaining));
  }
}

PipeEnd pumpPipe(PipeIo& io, intptr_t handle, const std::function<void(std::string)>& onData) {
  for (;;) {
    auto [bytes, code] = io.read(handle);
    if (code == 0) {
      if (!bytes.empty()) onData(std::move(bytes));
      continue;
    }
    if (peerGone(code)) return PipeEnd::closedByPeer;
    if (code == 995) return PipeEnd::cancelled;
    throw PipeIoFailed(code);
  }
}

void writeAllToPipe(PipeIo& io, intptr_t handle, const std::string& bytes) {
  size_t offset = 0;
  while (offset < bytes.size()) {
    auto [count, code] = io.write(handle, bytes, offset);
    if (code != 0 || count == 0) {
      if (peerGone(code)) throw PipeBroken();
      throw PipeIoFailed(code);
    }
    offset += count;
  }
}

struct WindowsPipeConnection::Core : std::enable_shared_from_this<Core> {
  Core(std::string p, PipeIoFactory f, int64_t busyMs) : path(std::move(p)), factory(std::move(f)), busyWaitMs(busyMs) {
    opened.future().ignore();
    writerReady.future().ignore();
  }

  // ---- workers -------------------------------------------------------------
  // A worker's reply channel: messages run on the UI loop while the
  // connection exists. Workers hold no strong reference to it.
  template <class Message>
  struct Port {
    LoopPoster poster;
    std::weak_ptr<Core> core;
    void send(Message m) const {
      poster.post([core = core, m = std::move(m)]() mutable {
        if (auto c = core.lock()) c->receive(std::move(m));
      });
    }
  };

  static void runReader(const Port<ReaderMessage>& port, const std::string& path, const PipeIoFactory& factory,
                        int64_t busyWaitMs) {
    std::unique_ptr<PipeIo> io = factory();
    Disposer disposer{*io};
    intptr_t handle = 0;
    auto failed = [&](const char* kind, int code) {
      ReaderMessage m(ReaderMessage::Kind::failed);
      m.failKind = kind;
      m.code = code;
      port.send(std::move(m));
    };
    try {
      handle = openPipeHandle(*io, path, busyWaitMs, steadyNowMs);
    } catch (const PipeAbsent&) {
      return failed("absent", 2);
    } catch (const PipeBusy&) {
      return failed("busy", 231);
    } catch (const PipeOpenFailed& e) {
      return failed("open", e.code());
    }
    ReaderMessage opened(ReaderMessage::Kind::opened);
    opened.handle = handle;
    port.send(std::move(opened));
    try {
      PipeEnd end = pumpPipe(*io, handle, [&](std::string bytes) {
        ReaderMessage m(ReaderMessage::Kind::data);
        m.bytes = std::move(bytes);
        port.send(std::move(m));
      });
      ReaderMessage m(ReaderMessage::Kind::end);
      m.end = end;
      port.send(std::move(m));
    } catch (const PipeIoFailed& e) {
      failed("io", e.code());
    }
  }

  static void runWriter(const Port<WriterMessage>& port, intptr_t handle, const PipeIoFactory& factory) {
    std::unique_ptr<PipeIo> io = factory();
    auto commands = std::make_shared<CommandChannel>();
    bool failed = false;
    WriterMessage ready(WriterMessage::Kind::ready);
    ready.commands = commands;
    port.send(std::move(ready));
    for (;;) {
      WriterCommand c = commands->take();
      if (c.kind == WriterCommand::Kind::write) {
        if (failed) continue;
        int code = 0;
        try {
          writeAllToPipe(*io, handle, c.bytes);
          continue;
        } catch (const PipeBroken&) {
          code = 109;
        } catch (const PipeIoFailed& e) {
          code = e.code();
        } catch (...) {
          code = -1;
        }
        failed = true;
        WriterMessage m(WriterMessage::Kind::failed);
        m.code = code;
        port.send(std::move(m));
      } else if (c.kind == WriterCommand::Kind::drain) {
        WriterMessage m(WriterMessage::Kind::drained);
        m.drainId = c.drainId;
        port.send(std::move(m));
      } else {
        commands->close();
        io->dispose();
        return;
      }
    }
  }

  // Runs a worker body, then its error notice (if it threw) and exit notice.
  template <class Message, class Body>
  static void workerMain(const Port<Message>& port, Body body) {
    try {
      body();
    } catch (...) {
      port.send(Message(Message::Kind::error));
    }
    port.send(Message(Message::Kind::exit));
  }

  void startReader() {
    Port<ReaderMessage> port{Loop::current().poster(), weak_from_this()};
    std::thread([port, path = path, factory = factory, busy = busyWaitMs] {
      nameThread(L"corvane pipe reader");
      workerMain(port, [&] { runReader(port, path, factory, busy); });
    }).detach();
    readerStarted = true;
  }

  void startWriter(intptr_t h) {
    Port<WriterMessage> port{Loop::current().poster(), weak_from_this()};
    std::thread([port, h, factory = factory] {
      nameThread(L"corvane pipe writer");
      workerMain(port, [&] { runWriter(port, h, factory); });
    }).detach();
    writerStarted = true;
  }

  // ---- UI thread -----------------------------------------------------------
  Future<void> start() {
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
      startReader();
      co_await opened.future();
      if (readerEnded) {
        starting = false;
        close().ignore();
        co_return;
      }
      startWriter(*handle);
      co_await writerReady.future();
      starting = false;
      if (readerEnded || writerFailure) close().ignore();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      starting = false;
      if (readerEnded || writerFailure) close().ignore();
      std::rethrow_exception(failure);
    }
  }

  void receive(ReaderMessage m) {
    if (channelsClosed) return;
    switch (m.kind) {
      case ReaderMessage::Kind::opened:
        handle = m.handle;
        opened.complete();
        break;
      case ReaderMessage::Kind::data:
        input.add(std::move(m.bytes));
        break;
      case ReaderMessage::Kind::failed:
        endReader(readerFailure(m.failKind, m.code));
        break;
      case ReaderMessage::Kind::end:
        endReader(nullptr);
        break;
      case ReaderMessage::Kind::error:
        endReader(std::make_exception_ptr(PipeIoFailed(-1)));
        break;
      case ReaderMessage::Kind::exit:
        endReader(std::make_exception_ptr(PipeIoFailed(-1)));
        readerExited.complete();
        tryCleanup();
        break;
    }
  }

  static std::exception_ptr readerFailure(const std::string& kind, int code) {
    if (kind == "absent") return std::make_exception_ptr(PipeAbsent());
    if (kind == "busy") return std::make_exception_ptr(PipeBusy());
    if (kind == "open") return std::make_exception_ptr(PipeOpenFailed(code));
    return std::make_exception_ptr(PipeIoFailed(code));
  }

  void endReader(std::exception_ptr failure) {
    if (readerEnded) return;
    readerEnded = true;
    if (opened.isCompleted()) {
      if (input.isOpen()) {
        if (failure && !closeCalled) input.addError(failure);
        input.close();
      }
    } else {
      opened.completeError(failure ? failure : std::make_exception_ptr(PipeIoFailed(-1)));
    }
    if (!starting) close().ignore();
  }

  void receive(WriterMessage m) {
    if (channelsClosed) return;
    switch (m.kind) {
      case WriterMessage::Kind::ready:
        commands = std::move(m.commands);
        writerReady.complete();
        break;
      case WriterMessage::Kind::drained:
        if (auto it = drains.find(m.drainId); it != drains.end()) {
          Completer<void> c = it->second;
          drains.erase(it);
          if (!c.isCompleted()) c.complete();
        }
        break;
      case WriterMessage::Kind::failed:
        reportWriterFailure(m.code == 109 ? std::make_exception_ptr(PipeBroken())
                                          : std::make_exception_ptr(PipeIoFailed(m.code)));
        break;
      case WriterMessage::Kind::error:
        reportWriterFailure(std::make_exception_ptr(PipeIoFailed(-1)));
        break;
      case WriterMessage::Kind::exit:
        if (!writerReady.isCompleted()) {
          writerReady.completeError(std::make_exception_ptr(PipeIoFailed(-1)));
        } else if (!closeCalled && !writerFailure) {
          reportWriterFailure(std::make_exception_ptr(PipeIoFailed(-1)));
        }
        settleDrains();
        writerExited.complete();
        tryCleanup();
        break;
    }
  }

  void reportWriterFailure(std::exception_ptr failure) {
    if (writerFailure) return;
    writerFailure = failure;
    if (writerReady.isCompleted()) {
      if (input.isOpen() && !closeCalled) input.addError(failure);
      if (!starting) close().ignore();
    } else {
      writerReady.completeError(failure);
    }
    settleDrains();
  }

  void add(std::string bytes) {
    if (!commands || closeCalled || bytes.empty()) return;
    commands->send(WriterCommand{WriterCommand::Kind::write, std::move(bytes)});
  }

  Future<void> close() {
    if (!closeCalled) {
      closeCalled = true;
      shutdown().ignore();
    }
    return closeDone.future();
  }

  Future<void> shutdown() {
    auto self = shared_from_this();
    if (commands) {
      if (!writerFailure) {
        int id = nextDrainId++;
        Completer<void> drained;
        drains.emplace(id, drained);
        commands->send(WriterCommand{WriterCommand::Kind::drain, {}, id});
        try {
          co_await withTimeout(drained.future(), kDrainWait);
        } catch (const TimeoutError&) {
        }
      }
      commands->send(WriterCommand{WriterCommand::Kind::stop});
    }
    shutdownRequested = true;
    cancelPending();
    tryCleanup();
    if (!cleanedUp) {
      cleanupTimer = Loop::current().startPeriodic(kCleanupRetry, [this](int64_t) {
        cancelPending();
        tryCleanup();
      });
      if (readerStarted) co_await waitAtMost(readerExited.future(), kExitWait);
      if (writerStarted) co_await waitAtMost(writerExited.future(), kExitWait);
      tryCleanup();
    }
    input.close();
    closeDone.complete();
  }

  static Future<void> waitAtMost(Future<void> f, Duration d) {
    try {
      co_await withTimeout(std::move(f), d);
    } catch (const TimeoutError&) {
    }
  }

  PipeIo& uiPipeIo() {
    if (!uiIo) uiIo = factory();
    return *uiIo;
  }

  void cancelPending() {
    if (!handle || cleanedUp) return;
    try {
      uiPipeIo().cancel(*handle);
    } catch (...) {
      // Without a PipeIo nothing can be pending through this connection.
    }
  }

  void tryCleanup() {
    if (cleanedUp || !shutdownRequested || starting) return;
    if (readerStarted && !readerExited.isCompleted()) return;
    if (writerStarted && !writerExited.isCompleted()) return;
    cleanedUp = true;
    cleanupTimer.cancel();
    try {
      if (handle) uiPipeIo().close(*handle);
      if (uiIo) uiIo->dispose();
    } catch (...) {
    }
    uiIo.reset();
    channelsClosed = true;
    settleDrains();
    input.close();
  }

  void settleDrains() {
    auto waiting = std::move(drains);
    drains.clear();
    for (auto& [id, c] : waiting) {
      if (!c.isCompleted()) c.complete();
    }
  }

  const std::string path;
  const PipeIoFactory factory;
  const int64_t busyWaitMs;

  InputStream input;
  bool channelsClosed = false;
  Completer<void> opened;
  Completer<void> writerReady;
  Completer<void> readerExited;
  Completer<void> writerExited;
  std::map<int, Completer<void>> drains;
  int nextDrainId = 0;
  std::optional<intptr_t> handle;
  std::shared_ptr<CommandChannel> commands;
  std::exception_ptr writerFailure;
  bool closeCalled = false;
  Completer<void> closeDone;
  std::unique_ptr<PipeIo> uiIo;
  bool starting = true;
  bool readerStarted = false;
  bool writerStarted = false;
  bool readerEnded = false;
  bool shutdownRequested = false;
  bool cleanedUp = false;
  Timer cleanupTimer;
};

PipeIoFactory WindowsPipeConnection::kernel32PipeIoFactory() { return [] { return kernel32PipeIo(); }; }

Future<std::shared_ptr<PipeConnection>> WindowsPipeConnection::open(std::string path, PipeIoFactory io,
                                                                   Duration busyWait) {
  auto core = std::make_shared<Core>(std::move(path), std::move(io),
                                     std::chrono::duration_cast<std::chrono::milliseconds>(busyWait).count());
  std::exception_ptr failure;
  try {
    co_await core->start();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await core->close();
    std::rethrow_exception(failure);
  }
  co_return std::make_shared<WindowsPipeConnection>(core);
}

WindowsPipeConnection::~WindowsPipeConnection() {
  // A connection dropped without close() still releases its handle.
  if (Loop::currentOrNull() != nullptr) core_->close().ignore();
}

void WindowsPipeConnection::listen(std::function<void(std::string chunk)> onData,
                                   std::function<void(std::exception_ptr failure)> onEnd) {
  core_->input.listen(std::move(onData), std::move(onEnd));
}

void WindowsPipeConnection::add(std::string bytes) { core_->add(std::move(bytes)); }

Future<void> WindowsPipeConnection::close() { return core_->close(); }

}  // namespace corvane
