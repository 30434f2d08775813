#include "tools/fake_daemon/fake_terminal_host.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "app/terminal/terminal_binary.h"
#include "app/terminal/terminal_emulator.h"
#include "app/terminal/terminal_output_decoder.h"

namespace corvane::fake {

namespace {

std::string field(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

int intField(const json::object& o, std::string_view key, int fallback) {
  const json::value* v = o.if_contains(key);
  return v && v->is_number() ? static_cast<int>(v->to_number<double>()) : fallback;
}

std::string newStreamId() {
  unsigned char b[16];
  RAND_bytes(b, sizeof b);
  return terminalStreamIdText(ByteView(b, sizeof b));
}

}  // namespace

// One agent's program on a pseudo-terminal, a mirror of its screen for
// keyframes, and the stream (if any) its output goes to.
struct FakeTerminalHost::Agent {
  std::string agentId;
  pid_t pid = -1;
  int master = -1;
  std::thread reader;

  mutable std::mutex mutex;
  std::unique_ptr<TerminalEmulator> mirror;
  std::shared_ptr<FakeSession> session;
  std::string streamId;
  int64_t seq = 0;
  size_t keyframes = 0;
  int64_t lastAck = -1;
  std::pair<int, int> size{80, 24};
  mutable std::condition_variable changed;

  // Under `mutex`.
  void sendLocked(TerminalBinaryFrame frame) {
    if (!session || streamId.empty()) return;
    frame.streamId = streamId;
    frame.seq = seq++;
    if (std::optional<Bytes> m = encodeTerminalLocal(frame)) session->sendBinary(std::string(m->begin(), m->end()));
  }

  // A repaint of the mirrored screen, written into a fresh terminal.
  void sendKeyframeLocked() {
    std::string paint = "\x1b[H\x1b[2J";
    const TerminalBuffer& b = mirror->buffer();
    for (int r = 0; r < b.rows(); ++r) {
      paint += "\x1b[" + std::to_string(r + 1) + ";1H" + b.lineText(b.screenTop() + static_cast<size_t>(r));
    }
    paint += "\x1b[" + std::to_string(mirror->cursorRow() + 1) + ";" + std::to_string(mirror->cursorCol() + 1) + "H";
    TerminalBinaryFrame f{.kind = TerminalBinaryKind::keyframe, .payload = deflateTerminalPayload(paint),
                          .compressed = true};
    f.cols = mirror->cols();
    f.rows = mirror->rows();
    sendLocked(std::move(f));
    ++keyframes;
  }

  void readLoop() {
    char buf[16384];
    for (;;) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) return;
      std::lock_guard lock(mutex);
      const std::string_view bytes(buf, static_cast<size_t>(n));
      mirror->write(bytes);
      sendLocked(TerminalBinaryFrame{.kind = TerminalBinaryKind::output, .payload = deflateTerminalPayload(bytes),
                                     .compressed = true});
      changed.notify_all();
    }
  }

  void resize(int cols, int rows) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master, TIOCSWINSZ, &ws);
    mirror->resize(cols, rows);
    size = {cols, rows};
  }

  bool start(const std::vector<std::string>& command) {
    struct winsize ws {};
    ws.ws_col = 80;
    ws.ws_row = 24;
    mirror = std::make_unique<TerminalEmulator>(80, 24, 1000);
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
      std::vector<char*> argv;
      for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      const char* path = std::getenv("PATH");
      const std::string pathVar = std::string("PATH=") + (path ? path : "/usr/bin:/bin");
      const char* env[] = {"TERM=xterm-256color", "PS1=$ ", "HOME=/tmp", "LANG=C.UTF-8", pathVar.c_str(), nullptr};
      ::execve(argv[0], argv.data(), const_cast<char* const*>(env));
      ::_exit(127);
    }
    reader = std::thread([this] { readLoop(); });
    return true;
  }

  void stop() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (reader.joinable()) reader.join();
    if (master >= 0) ::close(master);
  }
};

FakeTerminalHost::FakeTerminalHost(FakeDaemon& daemon, Options options)
    : daemon_(daemon), options_(std::move(options)) {
  json::object features = options_.features;
  if (features.empty()) {
    features = {{"pasteRaw", true}, {"imagePaste", true}, {"pasteFile", true}, {"mediaPreview", false},
                {"agentInstructions", false}, {"noTakeover", false}};
  }
  daemon_.reply("terminal_capabilities", ScriptedReply::with({{"protocolVersion", kTerminalProtocolVersion},
                                                               {"backend", "tmux"},
                                                               {"available", true},
                                                               {"features", features}}));
  // In front of the daemon's other handlers (the agent requests, say).
  daemon_.addFrameHandler([this](FakeSession& s, const json::object& frame) { return handle(s, frame); });
  daemon_.onBinary([this](FakeSession& s, const std::string& bytes) { handleBinary(s, bytes); });
}

FakeTerminalHost::~FakeTerminalHost() {
  daemon_.onFrame(nullptr);
  daemon_.onBinary(nullptr);
  std::map<std::string, std::shared_ptr<Agent>> agents;
  {
    std::lock_guard lock(mutex_);
    agents.swap(agents_);
  }
  for (auto& [id, a] : agents) a->stop();
}

std::shared_ptr<FakeSession> FakeTerminalHost::sharedOf(FakeSession& session) const {
  for (size_t i = 0; i < daemon_.sessionCount(); ++i) {
    std::shared_ptr<FakeSession> s = daemon_.session(i);
    if (s.get() == &session) return s;
  }
  return nullptr;
}

std::shared_ptr<FakeTerminalHost::Agent> FakeTerminalHost::agent(const std::string& agentId) const {
  std::lock_guard lock(mutex_);
  auto it = agents_.find(agentId);
  return it == agents_.end() ? nullptr : it->second;
}

std::shared_ptr<FakeTerminalHost::Agent> FakeTerminalHost::agentOfStream(const std::string& streamId) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, a] : agents_) {
    std::lock_guard agentLock(a->mutex);
    if (!streamId.empty() && a->streamId == streamId) return a;
  }
  return nullptr;
}

bool FakeTerminalHost::handle(FakeSession& session, const json::object& frame) {
  const std::string type = field(frame, "type");
  if (type.rfind("terminal_", 0) != 0 || type == "terminal_capabilities") return false;
  const json::value* p = frame.if_contains("payload");
  const json::object payload = p && p->is_object() ? p->get_object() : json::object();
  if (type == "terminal_open") {
    const std::string agentId = field(payload, "agentId");
    std::shared_ptr<Agent> a = agent(agentId);
    if (!a) {
      a = std::make_shared<Agent>();
      a->agentId = agentId;
      if (!a->start(options_.command)) return true;
      std::lock_guard lock(mutex_);
      agents_[agentId] = a;
    }
    std::lock_guard lock(a->mutex);
    a->session = sharedOf(session);
    a->streamId = newStreamId();
    a->seq = 0;
    a->resize(intField(payload, "cols", 80), intField(payload, "rows", 24));
    session.sendFrame("terminal_ready", {{"requestId", field(payload, "requestId")},
                                         {"agentId", agentId},
                                         {"protocolVersion", kTerminalProtocolVersion},
                                         {"streamId", a->streamId},
                                         {"readOnly", options_.readOnly}});
    a->sendKeyframeLocked();
    return true;
  }
  std::shared_ptr<Agent> a = agentOfStream(field(payload, "streamId"));
  if (a) {
    // A stream belongs to the connection that opened it.
    std::lock_guard lock(a->mutex);
    if (a->session.get() != &session) a = nullptr;
  }
  if (!a) {
    if (type != "terminal_close" && type != "terminal_ack") {
      session.sendFrame("terminal_error", {{"code", "TERMINAL_STREAM_NOT_FOUND"}, {"streamId", field(payload, "streamId")}});
    }
    return true;
  }
  std::lock_guard lock(a->mutex);
  if (type == "terminal_resize") {
    a->resize(intField(payload, "cols", a->size.first), intField(payload, "rows", a->size.second));
  } else if (type == "terminal_ack") {
    a->lastAck = intField(payload, "lastSeq", -1);
  } else if (type == "terminal_alive") {
    a->sendLocked(TerminalBinaryFrame{.kind = TerminalBinaryKind::sync});
  } else if (type == "terminal_resync") {
    a->sendKeyframeLocked();
  } else if (type == "terminal_close") {
    a->session.reset();
    a->streamId.clear();
  }
  return true;
}

void FakeTerminalHost::handleBinary(FakeSession&, const std::string& bytes) {
  const std::optional<TerminalBinaryFrame> frame =
      decodeTerminalLocal(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!frame || (frame->kind != TerminalBinaryKind::input && frame->kind != TerminalBinaryKind::paste)) return;
  std::shared_ptr<Agent> a = agentOfStream(frame->streamId);
  if (!a) return;
  size_t at = 0;
  while (at < frame->payload.size()) {
    const ssize_t n = ::write(a->master, frame->payload.data() + at, frame->payload.size() - at);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

std::optional<std::string> FakeTerminalHost::streamOf(const std::string& agentId) const {
  std::shared_ptr<Agent> a = agent(agentId);
  if (!a) return std::nullopt;
  std::lock_guard lock(a->mutex);
  if (a->streamId.empty()) return std::nullopt;
  return a->streamId;
}

std::string FakeTerminalHost::screenText(const std::string& agentId) const {
  std::shared_ptr<Agent> a = agent(agentId);
  if (!a) return {};
  std::lock_guard lock(a->mutex);
  const TerminalBuffer& b = a->mirror->buffer();
  return b.textOfRange(0, 0, b.lineCount() - 1, b.cols());
}

std::optional<std::pair<int, int>> FakeTerminalHost::ptySize(const std::string& agentId) const {
  std::shared_ptr<Agent> a = agent(agentId);
  if (!a) return std::nullopt;
  std::lock_guard lock(a->mutex);
  return a->size;
}

size_t FakeTerminalHost::keyframesSent(const std::string& agentId) const {
  std::shared_ptr<Agent> a = agent(agentId);
  if (!a) return 0;
  std::lock_guard lock(a->mutex);
  return a->keyframes;
}

int64_t FakeTerminalHost::lastAck(const std::string& agentId) const {
  std::shared_ptr<Agent> a = agent(agentId);
  if (!a) return -1;
  std::lock_guard lock(a->mutex);
  return a->lastAck;
}

bool FakeTerminalHost::waitForScreen(const std::string& agentId, const std::string& text,
                                     std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (screenText(agentId).find(text) != std::string::npos) return true;
    std::shared_ptr<Agent> a = agent(agentId);
    if (!a) return false;
    // Woken by the program's next output.
    std::unique_lock lock(a->mutex);
    a->changed.wait_for(lock, std::chrono::milliseconds(20));
  }
  return screenText(agentId).find(text) != std::string::npos;
}

}  // namespace corvane::fake
