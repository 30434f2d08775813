#include "app/platform/process_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "ui/foundation/async.h"

extern char** environ;

namespace corvane {

// ---- LineQueue ----

Future<std::optional<std::string>> LineQueue::next() {
  if (!lines_.empty()) {
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return Future<std::optional<std::string>>::ready(std::move(line));
  }
  if (ended_ || discarded_) return Future<std::optional<std::string>>::ready(std::nullopt);
  waiting_.emplace();
  return waiting_->future();
}

void LineQueue::discard() {
  discarded_ = true;
  lines_.clear();
  if (waiting_) {
    auto c = std::move(*waiting_);
    waiting_.reset();
    c.complete(std::nullopt);
  }
}

void LineQueue::push(std::string line) {
  if (discarded_ || ended_) return;
  if (waiting_) {
    auto c = std::move(*waiting_);
    waiting_.reset();
    c.complete(std::move(line));
    return;
  }
  lines_.push_back(std::move(line));
}

void LineQueue::finish() {
  ended_ = true;
  if (waiting_) {
    auto c = std::move(*waiting_);
    waiting_.reset();
    c.complete(std::nullopt);
  }
}

// ---- UTF-8 ----

namespace {

// Length of the valid sequence at `i`, or 0 when it is malformed.
size_t validSequenceAt(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    // Runs of ASCII, eight bytes at a time.
    uint64_t word;
    if (i + 8 <= bytes.size() && (std::memcpy(&word, bytes.data() + i, 8), (word & 0x8080808080808080ULL) == 0)) {
      i += 8;
      continue;
    }
    size_t n = validSequenceAt(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string replaceInvalidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t n = validSequenceAt(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::optional<std::string> findOnSearchPath(const std::string& name, const std::string& pathValue) {
  size_t start = 0;
  while (start <= pathValue.size()) {
    size_t end = pathValue.find(':', start);
    if (end == std::string::npos) end = pathValue.size();
    std::string dir = pathValue.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = dir.back() == '/' ? dir + name : dir + "/" + name;
    struct stat st{};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

// ---- helpers over ChildProcess ----

Future<std::string> readAllLines(LineQueue& lines) {
  std::string text;
  while (auto line = co_await lines.next()) {
    text += replaceInvalidUtf8(*line);
    text += '\n';
  }
  co_return text;
}

Future<int> stopChild(std::shared_ptr<ChildProcess> child, Duration grace) {
  Future<int> code = child->exitCode();
  if (child->terminate()) {
    try {
      co_return co_await withTimeout(code, grace);
    } catch (const TimeoutError&) {
    }
    child->kill();
  }
  co_return co_await code;
}

namespace {

Future<ProcessResult> collect(std::shared_ptr<ChildProcess> child) {
  Future<std::string> out = readAllLines(child->stdoutLines());
  Future<std::string> err = readAllLines(child->stderrLines());
  Future<int> code = child->exitCode();
  out.ignore();
  err.ignore();
  code.ignore();
  ProcessResult r;
  r.stdoutText = co_await out;
  r.stderrText = co_await err;
  r.exitCode = co_await code;
  co_return r;
}

}  // namespace

Future<ProcessResult> ProcessLauncher::run(ProcessCommand command, std::optional<Duration> timeout) {
  std::shared_ptr<ChildProcess> child = start(command);
  // Nothing is written to a program that is run to completion.
  child->closeInput().ignore();
  Future<ProcessResult> all = collect(child);
  if (!timeout) co_return co_await all;
  try {
    co_return co_await withTimeout(all, *timeout);
  } catch (const TimeoutError&) {
    // A run that outlived its time-out is stopped, not left running.
    stopChild(child).ignore();
    throw;
  }
}

// ---- the system launcher ----

namespace {

// Shared between the UI-side handle and its three worker threads.
struct ChildShared {
  std::mutex mutex;
  pid_t pid = -1;
  bool reaped = false;
  // Writer queue.
  std::condition_variable writerWake;
  std::deque<std::string> pendingInput;
  bool closeRequested = false;
  bool writerStop = false;
};

// UI-side state reached by tasks posted from the worker threads.
struct ChildUi {
  LineQueue out;
  LineQueue err;
  Completer<int> exit;
  std::vector<Completer<void>> inputClosed;
  bool inputIsClosed = false;
};

void splitLines(std::string& buffer, std::vector<std::string>& lines) {
  size_t start = 0;
  for (size_t nl; (nl = buffer.find('\n', start)) != std::string::npos; start = nl + 1) {
    size_t end = nl;
    if (end > start && buffer[end - 1] == '\r') --end;
    lines.push_back(buffer.substr(start, end - start));
  }
  buffer.erase(0, start);
}

void readOutputs(int outFd, int errFd, std::shared_ptr<ChildUi> ui, LoopPoster poster) {
  struct Stream {
    int fd;
    LineQueue ChildUi::*queue;
    std::string buffer;
  } streams[2] = {{outFd, &ChildUi::out, {}}, {errFd, &ChildUi::err, {}}};
  int open = 2;
  char chunk[8192];
  while (open > 0) {
    pollfd fds[2];
    int n = 0;
    int map[2];
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd >= 0) {
        fds[n] = {streams[i].fd, POLLIN, 0};
        map[n++] = i;
      }
    }
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < n; ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Stream& s = streams[map[k]];
      ssize_t got = ::read(s.fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      std::vector<std::string> lines;
      bool ended = got <= 0;
      if (!ended) {
        s.buffer.append(chunk, static_cast<size_t>(got));
        splitLines(s.buffer, lines);
      } else {
        if (!s.buffer.empty()) lines.push_back(std::move(s.buffer));
        ::close(s.fd);
        s.fd = -1;
        --open;
      }
      auto queue = s.queue;
      if (!lines.empty() || ended) {
        poster.post([ui, queue, lines = std::move(lines), ended]() mutable {
          for (auto& l : lines) ((*ui).*queue).push(std::move(l));
          if (ended) ((*ui).*queue).finish();
        });
      }
    }
  }
  for (auto& s : streams) {
    if (s.fd >= 0) ::close(s.fd);
  }
}

void writeInputs(int inFd, std::shared_ptr<ChildShared> shared, std::shared_ptr<ChildUi> ui, LoopPoster poster) {
  // A child that closed its input must not take this process down.
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);
  bool broken = false;
  for (;;) {
    std::string data;
    {
      std::unique_lock lock(shared->mutex);
      shared->writerWake.wait(lock, [&] {
        return !shared->pendingInput.empty() || shared->closeRequested || shared->writerStop;
      });
      if (shared->pendingInput.empty()) break;
      data = std::move(shared->pendingInput.front());
      shared->pendingInput.pop_front();
    }
    size_t off = 0;
    while (!broken && off < data.size()) {
      ssize_t w = ::write(inFd, data.data() + off, data.size() - off);
      if (w < 0) {
        if (errno == EINTR) continue;
        broken = true;
        break;
      }
      off += static_cast<size_t>(w);
    }
  }
  ::close(inFd);
  timespec zero{0, 0};
  while (sigtimedwait(&pipeOnly, nullptr, &zero) > 0) {
  }
  poster.post([ui] {
    ui->inputIsClosed = true;
    auto waiting = std::move(ui->inputClosed);
    for (auto& c : waiting) c.complete();
  });
}

void waitForExit(std::shared_ptr<ChildShared> shared, std::shared_ptr<ChildUi> ui, LoopPoster poster) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(shared->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  int status = 0;
  {
    // Reaped under the lock, so terminate()/kill() never signal a reused id.
    std::lock_guard lock(shared->mutex);
    while (::waitpid(shared->pid, &status, 0) < 0 && errno == EINTR) {
    }
    shared->reaped = true;
    shared->writerStop = true;
  }
  shared->writerWake.notify_all();
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
  poster.post([ui, code] { ui->exit.complete(code); });
}

class SystemChild final : public ChildProcess {
 public:
  SystemChild(std::shared_ptr<ChildShared> shared, std::shared_ptr<ChildUi> ui)
      : shared_(std::move(shared)), ui_(std::move(ui)) {}

  LineQueue& stdoutLines() override { return ui_->out; }
  LineQueue& stderrLines() override { return ui_->err; }
  Future<int> exitCode() override { return ui_->exit.future(); }
  void writeInput(std::string data) override {
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->closeRequested) return;
      shared_->pendingInput.push_back(std::move(data));
    }
    shared_->writerWake.notify_all();
  }
  Future<void> closeInput() override {
    if (ui_->inputIsClosed) return readyVoid();
    {
      std::lock_guard lock(shared_->mutex);
      shared_->closeRequested = true;
    }
    shared_->writerWake.notify_all();
    ui_->inputClosed.emplace_back();
    return ui_->inputClosed.back().future();
  }
  bool terminate() override { return signal(SIGTERM); }
  bool kill() override { return signal(SIGKILL); }
  bool hasExited() const override {
    std::lock_guard lock(shared_->mutex);
    return shared_->reaped;
  }

 private:
  bool signal(int sig) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->reaped) return false;
    return ::kill(shared_->pid, sig) == 0;
  }

  std::shared_ptr<ChildShared> shared_;
  std::shared_ptr<ChildUi> ui_;
};

struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd) {
      if (f >= 0) ::close(f);
    }
  }
  int take(int i) { return std::exchange(fd[i], -1); }
};

class SystemLauncher final : public ProcessLauncher {
 public:
  std::shared_ptr<ChildProcess> start(const ProcessCommand& command) override {
    auto fail = [&](const std::string& why) { return ProcessFailure(command.executable, command.arguments, why); };

    std::map<std::string, std::string> env;
    for (char** e = environ; command.inheritEnvironment && e && *e; ++e) {
      std::string_view kv(*e);
      size_t eq = kv.find('=');
      if (eq != std::string_view::npos) env[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
    }
    for (const auto& [k, v] : command.environment) env[k] = v;

    std::string path = command.executable;
    if (path.empty()) throw fail("No program given");
    if (path.find('/') == std::string::npos) {
      auto it = env.find("PATH");
      auto found = findOnSearchPath(path, it == env.end() ? "" : it->second);
      if (!found) throw fail("Could not find " + path + " on PATH");
      path = *found;
    } else if (path[0] != '/') {
      throw fail("Not an absolute program path: " + path);
    }

    std::vector<std::string> argStore;
    argStore.push_back(command.executable);
    argStore.insert(argStore.end(), command.arguments.begin(), command.arguments.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (const auto& [k, v] : env) envStore.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    Pipe in, out, err;
    if (::pipe2(in.fd, O_CLOEXEC) != 0 || ::pipe2(out.fd, O_CLOEXEC) != 0 || ::pipe2(err.fd, O_CLOEXEC) != 0) {
      throw fail(std::string("Could not create pipes: ") + std::strerror(errno));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    // Only the three standard streams reach the child, whatever other code
    // left open without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (command.workingDirectory) posix_spawn_file_actions_addchdir_np(&actions, command.workingDirectory->c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The UI process blocks its stop signals; the child must not inherit that.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw fail("Could not start " + command.executable + ": " + std::strerror(rc));

    ::close(in.take(0));
    ::close(out.take(1));
    ::close(err.take(1));
    auto shared = std::make_shared<ChildShared>();
    shared->pid = pid;
    auto ui = std::make_shared<ChildUi>();
    LoopPoster poster = Loop::current().poster();
    std::thread(readOutputs, out.take(0), err.take(0), ui, poster).detach();
    std::thread(writeInputs, in.take(1), shared, ui, poster).detach();
    std::thread(waitForExit, shared, ui, poster).detach();
    return std::make_shared<SystemChild>(shared, ui);
  }
};

}  // namespace

ProcessLauncher& ProcessLauncher::system() {
  static SystemLauncher launcher;
  return launcher;
}

}  // namespace corvane
