#include "app/terminal/terminal_session.h"

#include <algorithm>
#include <array>
#include <iostream>

#include "app/core/secure_random.h"
#include "app/core/text_units.h"
#include "app/logging/app_log.h"
#include "app/terminal/terminal_output_decoder.h"

namespace corvane {

namespace json = boost::json;
using namespace std::chrono_literals;

namespace {

constexpr Duration kWatchdog = 15s;
constexpr Duration kHeartbeat = 5s;
constexpr Duration kViewportWait = 2s;
constexpr Duration kResendGap = 300ms;
constexpr int kResendTries = 10;
constexpr Duration kAckDelay = 16ms;
constexpr Duration kFlushDelay = 4ms;
constexpr Duration kResizeDelay = 50ms;
constexpr Duration kScrollDelay = 16ms;
constexpr Duration kSlowAnswer = 3s;
constexpr Duration kSlowSyncAnswer = 11s;

const char* const kLogChannel = "terminal";

int clampCols(int c) { return std::clamp(c, TerminalSession::kMinCols, TerminalSession::kMaxCols); }
int clampRows(int r) { return std::clamp(r, TerminalSession::kMinRows, TerminalSession::kMaxRows); }

std::optional<std::string> stringField(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

bool isTerminalType(std::string_view type) { return type.rfind("terminal_", 0) == 0; }

int64_t millisOf(Duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

std::string newRequestId(WallTime now) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  std::array<unsigned char, 4> r{};
  fillSecureRandom(r);
  const uint32_t value = (uint32_t{r[0]} << 24 | uint32_t{r[1]} << 16 | uint32_t{r[2]} << 8 | r[3]) & 0x7fffffffu;
  return "term_" + std::to_string(micros) + "_" + std::to_string(value);
}

}  // namespace

double UploadProgress::percent() const {
  if (totalBytes < 1) return 0;
  return std::clamp(static_cast<double>(bytesWritten) / static_cast<double>(totalBytes), 0.0, 1.0);
}

// The one running upload. `wake` is released by a rise of the confirmed
// bytes and by the delivery result, whichever comes first.
struct TerminalSession::ActiveUpload {
  Completer<bool> begun;
  Completer<bool> done;
  std::optional<std::string> refusal;
  int64_t confirmedBytes = 0;
  std::optional<Completer<bool>> wake;

  void release() {
    if (wake) {
      wake->complete(true);
      wake.reset();
    }
  }
  void ack(int64_t bytes) {
    if (bytes <= confirmedBytes) return;
    confirmedBytes = bytes;
    release();
  }
  void settle(Completer<bool>& c, bool value) {
    if (!c.isCompleted()) c.complete(value);
    release();
  }
};

std::string toString(TerminalSessionStatus status) {
  switch (status) {
    case TerminalSessionStatus::closed: return "closed";
    case TerminalSessionStatus::opening: return "opening";
    case TerminalSessionStatus::controlling: return "controlling";
    case TerminalSessionStatus::resyncing: return "resyncing";
    case TerminalSessionStatus::takenOver: return "takenOver";
    case TerminalSessionStatus::error: return "error";
  }
  return "closed";
}

TerminalSession::TerminalSession(TerminalSessionOptions options, TerminalSessionCallbacks callbacks)
    : options_(std::move(options)), callbacks_(std::move(callbacks)) {
  takeoverWish_ = options_.takeover;
  terminal_ = makeTerminal(cols_, rows_, true);
}

TerminalSession::~TerminalSession() {
  if (!disposed_) dispose();
}

std::unique_ptr<TerminalEmulator> TerminalSession::makeTerminal(int cols, int rows, bool bind) {
  auto t = std::make_unique<TerminalEmulator>(cols, rows);
  if (bind) bindTerminal(*t);
  return t;
}

void TerminalSession::replaceTerminal(std::unique_ptr<TerminalEmulator> fresh) {
  if (terminal_) {
    terminal_->onOutput = nullptr;
    terminal_->onResize = nullptr;
  }
  retiredTerminal_ = std::move(terminal_);
  terminal_ = std::move(fresh);
}

void TerminalSession::bindTerminal(TerminalEmulator& t) {
  t.onOutput = guard([this](std::string_view bytes) { sendInput(bytes); });
  t.onResize = guard([this](int cols, int rows) { resize(cols, rows); });
}

// ---- Opening ----

Future<void> TerminalSession::open(bool waitForViewportSize) {
  return openWith(OpenRequest{.cols = 80, .rows = 24, .waitForViewport = waitForViewportSize});
}

Future<void> TerminalSession::reopen(bool force, bool redial) {
  if (force) takeoverWish_ = true;
  if (disposed_) return readyVoid();
  const bool liveReadOnly = status_ == TerminalSessionStatus::controlling && force && serverReadOnly_;
  if (status_ == TerminalSessionStatus::opening || status_ == TerminalSessionStatus::resyncing ||
      (status_ == TerminalSessionStatus::controlling && !liveReadOnly)) {
    return readyVoid();
  }
  const int c = viewport_ ? viewport_->first : cols_;
  const int r = viewport_ ? viewport_->second : rows_;
  return openWith(OpenRequest{.cols = c, .rows = r, .keepTerminal = true, .freshStart = true, .redial = redial});
}

Future<void> TerminalSession::openWith(OpenRequest request) {
  if (disposed_) co_return;
  closedByUser_ = false;
  const uint64_t generation = ++generation_;
  cancelTimers();
  endUploadAsFailed();
  dropPendingInput();
  scrollUp_.reset();
  scrollLines_ = 0;
  lastFlushAt_.reset();
  lastResizeAt_.reset();
  lastOutputAt_.reset();
  inputUnanswered("reopen");
  inputQueue_.clear();
  inputDraining_ = false;
  streamId_.reset();
  linkMode_.reset();
  serverReadOnly_ = false;
  errorCode_.reset();
  errorMessage_.reset();
  takenBy_.reset();
  expectedSeq_.reset();
  lastRealigned_.reset();
  lastSeq_ = -1;
  ackFrames_ = 0;
  ackBytes_ = 0;
  inputSeq_ = 0;
  resizeSeq_ = 0;
  utf8Carry_.clear();
  cursorBlinkOn_ = true;
  resyncing_ = false;
  resyncAttempt_ = 0;
  keyframeApplied_ = false;
  if (request.freshStart) {
    reopenCount_ = 0;
    redialTried_ = !request.redial;
  }
  cols_ = clampCols(request.cols);
  rows_ = clampRows(request.rows);
  if (!request.keepTerminal) replaceTerminal(makeTerminal(cols_, rows_, true));
  status_ = TerminalSessionStatus::opening;
  cursorWanted_ = true;
  requestId_ = newRequestId(Loop::current().clock().wallNow());
  notifyListeners();

  if (request.waitForViewport && !viewport_) {
    Completer<void> wait;
    viewportWait_ = wait;
    Timer limit = startTimer(kViewportWait, [wait]() mutable {
      if (!wait.isCompleted()) wait.complete();
    });
    Future<void> arrived = wait.future();
    co_await guard(std::move(arrived));
    limit.cancel();
    viewportWait_.reset();
  }
  if (request.waitForViewport && viewport_ && openStillPending(generation)) {
    cols_ = viewport_->first;
    rows_ = viewport_->second;
    if (!request.keepTerminal) terminal_->resize(cols_, rows_);
    notifyListeners();
  }
  if (!openStillPending(generation)) co_return;
  json::object payload = openPayload();
  Future<bool> sending = callbacks_.sendControl("terminal_open", payload);
  bool sent = co_await guard(std::move(sending));
  if (!openStillPending(generation)) co_return;
  if (!sent) {
    Future<bool> resending = resendOpen(payload, generation);
    sent = co_await guard(std::move(resending));
  }
  if (!openStillPending(generation)) co_return;
  if (sent) {
    armWatchdog([this, generation] { onOpenWatchdog(generation).ignore(); });
  } else {
    transportLost("Could not send terminal_open");
  }
}

json::object TerminalSession::openPayload() {
  json::object p{{"protocolVersion", kTerminalProtocolVersion},
                 {"requestId", requestId_},
                 {"agentId", options_.agentId},
                 {"cols", cols_},
                 {"rows", rows_},
                 {"compression", json::array{"zlib", "none"}}};
  if (options_.client) p["client"] = options_.client->toJson();
  if (options_.inputContext) p["inputContext"] = *options_.inputContext;
  if (options_.watchOnly) p["watchOnly"] = true;
  if (!takeoverWish_) p["takeover"] = false;
  openTakeover_ = takeoverWish_;
  openInputContext_ = options_.inputContext;
  openWatchOnly_ = options_.watchOnly;
  return p;
}

Future<bool> TerminalSession::resendOpen(json::object payload, uint64_t generation) {
  if (redialTried_) co_return false;
  redialTried_ = true;
  try {
    Future<void> redial = callbacks_.requestRedial ? callbacks_.requestRedial() : readyVoid();
    co_await guard(std::move(redial));
  } catch (...) {
    // A failed redial still leaves the resends to try.
  }
  for (int i = 0; i < kResendTries; ++i) {
    if (i > 0) {
      Completer<void> gap;
      Timer t = startTimer(kResendGap, [gap]() mutable { gap.complete(); });
      Future<void> waited = gap.future();
      co_await guard(std::move(waited));
    }
    if (!openStillPending(generation)) co_return false;
    Future<bool> sending = callbacks_.sendControl("terminal_open", payload);
    const bool sent = co_await guard(std::move(sending));
    if (sent) co_return true;
  }
  co_return false;
}

Future<void> TerminalSession::onOpenWatchdog(uint64_t generation) {
  if (!openStillPending(generation)) co_return;
  json::object payload = openPayload();
  Future<bool> resending = resendOpen(std::move(payload), generation);
  const bool sent = co_await guard(std::move(resending));
  if (!openStillPending(generation)) co_return;
  if (sent) {
    armWatchdog([this, generation] { onOpenWatchdog(generation).ignore(); });
  } else {
    fail("TERMINAL_RESYNC_TIMEOUT", reopenCount_ == 0 ? "Corvane did not respond \u2014 check your connection."
                                                      : "Terminal did not reopen after resync failed.");
  }
}

void TerminalSession::armWatchdog(std::function<void()> onExpiry) {
  watchdog_ = SleepAwareTimer(kWatchdog, guard(std::move(onExpiry)));
}

void TerminalSession::cancelTimers() {
  heartbeat_.cancel();
  ackTimer_.cancel();
  flushTimer_.cancel();
  resizeTimer_.cancel();
  watchdog_.cancel();
  scrollTimer_.cancel();
}

// ---- Events ----

Future<bool> TerminalSession::handleFrame(std::string type, json::object payload) {
  if (disposed_ || !isTerminalType(type)) return Future<bool>::ready(false);
  const std::optional<std::string> stream = stringField(payload, "streamId");
  const bool forStream = streamId_ && stream == streamId_;
  if (type == "terminal_ready") {
    onReady(payload);
  } else if (type == "terminal_keyframe" || type == "terminal_output") {
    fail("TERMINAL_BINARY_REQUIRED", "Corvane sent terminal bulk data as JSON");
  } else if (type == "terminal_link_mode") {
    const std::optional<std::string> mode = stringField(payload, "mode");
    if (forStream && mode && (*mode == "p2p" || *mode == "turn" || *mode == "relay")) {
      linkMode_ = mode;
      notifyListeners();
    }
  } else if (type == "terminal_closed") {
    if (forStream) onClosed(payload);
  } else if (type == "terminal_error") {
    onError(payload);
  } else if (type == "terminal_chunked_upload_begin_result" || type == "terminal_chunked_upload_progress" ||
             type == "terminal_paste_image_result" || type == "terminal_paste_file_result") {
    if (forStream) onUploadEvent(type, payload);
  } else if (type == "terminal_transport_error") {
    transportLost(stringField(payload, "code").value_or("Terminal relay rejected the frame"));
  }
  return Future<bool>::ready(true);
}

void TerminalSession::onReady(const json::object& payload) {
  if (status_ != TerminalSessionStatus::opening || streamId_) return;
  if (stringField(payload, "requestId") != requestId_ || stringField(payload, "agentId") != options_.agentId) return;
  const json::value* version = payload.if_contains("protocolVersion");
  if (!version || !version->is_number() || version->to_number<double>() != kTerminalProtocolVersion) return;
  const std::optional<std::string> stream = stringField(payload, "streamId");
  if (!stream || stream->empty()) {
    fail("TERMINAL_READY_INVALID", "Corvane returned no stream id");
    return;
  }
  streamId_ = stream;
  const json::value* ro = payload.if_contains("readOnly");
  serverReadOnly_ = ro && ro->is_bool() && ro->get_bool();
  if (!serverReadOnly_) takeoverWish_ = false;
  watchdog_.cancel();
  heartbeatTick_ = 0;
  lastHeartbeatTick_ = 0;
  heartbeat_ = startPeriodic(kHeartbeat, [this](int64_t periods) { heartbeatTick(periods); });
  armWatchdog([this] {
    if (streamId_ && !keyframeApplied_) requestResync("TERMINAL_KEYFRAME_TIMEOUT");
  });
}

void TerminalSession::onClosed(const json::object& payload) {
  ++generation_;
  cancelTimers();
  if (stringField(payload, "code") == "TERMINAL_TAKEN_OVER") {
    status_ = TerminalSessionStatus::takenOver;
    errorCode_ = "TERMINAL_TAKEN_OVER";
    const json::value* by = payload.if_contains("takenBy");
    takenBy_ = by ? TerminalClientDescriptor::fromJson(*by) : std::nullopt;
    errorMessage_ = takenBy_ ? takenBy_->name + " connected to this terminal."
                             : std::string("Another client connected to this terminal.");
  } else {
    status_ = TerminalSessionStatus::closed;
    errorCode_.reset();
    takenBy_.reset();
    errorMessage_ = stringField(payload, "reason");
  }
  streamId_.reset();
  linkMode_.reset();
  endUploadAsFailed();
  notifyListeners();
}

void TerminalSession::onError(const json::object& payload) {
  const std::optional<std::string> stream = stringField(payload, "streamId");
  const std::optional<std::string> request = stringField(payload, "requestId");
  if (stream && stream != streamId_) return;
  if (request && *request != requestId_) return;
  const std::string code = stringField(payload, "code").value_or("TERMINAL_ERROR");
  const std::optional<std::string> message = stringField(payload, "message");
  if (code == "TERMINAL_PASTE_INVALID" || code == "TERMINAL_CHUNKED_UPLOAD_INVALID") {
    endUploadAsFailed();
    std::cerr << "TerminalSession: paste rejected: " << message.value_or(code) << "\n";
    notifyListeners();
    return;
  }
  if (code == "TERMINAL_INPUT_INVALID") {
    const json::value* expected = payload.if_contains("expectedSeq");
    const bool usable = expected && (expected->is_int64() || expected->is_uint64()) &&
                        (expected->is_uint64() || expected->get_int64() >= 0);
    if (!usable) {
      dropPendingInput();
      recoverByReopening("TERMINAL_INPUT_INVALID");
      return;
    }
    const int64_t value = expected->is_int64() ? expected->get_int64() : static_cast<int64_t>(expected->get_uint64());
    if (lastRealigned_ == value) return;
    lastRealigned_ = value;
    inputSeq_ = value;
    std::cerr << "TerminalSession: input seq realigned to " << value << " ("
              << stringField(payload, "reason").value_or(message.value_or("no reason given")) << ")\n";
    notifyListeners();
    return;
  }
  if (code == "TERMINAL_STREAM_NOT_FOUND") {
    recoverByReopening(code);
    return;
  }
  if (code == "CONTROL_LEASE_HELD") {
    if (openTakeover_) {
      fail(code, message);
      return;
    }
    cancelTimers();
    streamId_.reset();
    serverReadOnly_ = false;
    status_ = TerminalSessionStatus::takenOver;
    errorCode_ = "TERMINAL_TAKEN_OVER";
    errorMessage_ = "Another client is using this terminal.";
    notifyListeners();
    if (takeoverWish_) reopen(true).ignore();
    return;
  }
  fail(code, message);
}

// ---- Liveness and recovery ----

void TerminalSession::heartbeatTick(int64_t periods) {
  const int64_t tick = heartbeatTick_ + periods;
  const bool slept = sleptSinceTick(tick, lastHeartbeatTick_);
  heartbeatTick_ = tick;
  lastHeartbeatTick_ = tick;
  if (status_ != TerminalSessionStatus::controlling || !streamId_) return;
  const MonoTime now = Loop::current().now();
  if (slept) lastOutputAt_ = now;
  const uint64_t generation = generation_;
  Future<bool> sending = callbacks_.sendControl("terminal_alive", json::object{{"streamId", *streamId_},
                                                                               {"reportMissing", true}});
  sending.onComplete(guard([this, sending, generation] {
    const bool sent = !sending.hasError() && sending.value();
    if (!current(generation)) return;
    if (!sent) {
      transportLost("Terminal heartbeat was not sent");
      return;
    }
    if (status_ == TerminalSessionStatus::controlling && lastOutputAt_ &&
        Loop::current().now() - *lastOutputAt_ >= kWatchdog) {
      requestResync("TERMINAL_STREAM_TIMEOUT");
    }
  }));
}

void TerminalSession::requestResync(const std::string& code) {
  if (!streamId_) {
    fail(code, std::nullopt);
    return;
  }
  if (!resyncing_) {
    resyncing_ = true;
    resyncAttempt_ = 0;
    status_ = TerminalSessionStatus::resyncing;
    errorCode_ = code;
    inputUnanswered(code);
    dropPendingInput();
    notifyListeners();
  }
  if (resyncAttempt_ == 0) sendResyncAttempt();
}

void TerminalSession::sendResyncAttempt() {
  if (!resyncing_ || !streamId_) return;
  if (resyncAttempt_ >= 3) {
    recoverByReopening("TERMINAL_RESYNC_TIMEOUT");
    return;
  }
  ++resyncAttempt_;
  const std::string stream = *streamId_;
  std::cerr << "[terminal-session] resync_request agent=" << options_.agentId << " stream=" << stream
            << " attempt=" << resyncAttempt_ << " code=" << errorCode_.value_or("") << "\n";
  const uint64_t generation = generation_;
  Future<bool> sending = callbacks_.sendControl(
      "terminal_resync", json::object{{"streamId", stream}, {"attempt", resyncAttempt_},
                                      {"reason", errorCode_.value_or("")}, {"reportMissing", true}});
  sending.onComplete(guard([this, sending, generation, stream] {
    const bool sent = !sending.hasError() && sending.value();
    if (!current(generation) || streamId_ != stream || !resyncing_) return;
    if (!sent) {
      transportLost("Could not request terminal resync");
      return;
    }
    armWatchdog([this, stream] {
      if (resyncing_ && streamId_ == stream) sendResyncAttempt();
    });
  }));
}

void TerminalSession::recoverByReopening(const std::string& reason) {
  if (reopenCount_ == 0) {
    reopenCount_ = 1;
    appLog().info(kLogChannel, "reopen machine=" + options_.machineId + " agent=" + options_.agentId +
                                   " stream=" + streamId_.value_or("") + " reason=" + reason);
    if (streamId_) callbacks_.sendControl("terminal_close", json::object{{"streamId", *streamId_}}).ignore();
    openWith(OpenRequest{.cols = cols_, .rows = rows_, .keepTerminal = true, .freshStart = false}).ignore();
    return;
  }
  std::cerr << "[terminal-session] recovery_failed agent=" << options_.agentId << " stream=" << streamId_.value_or("")
            << " reason=" << reason << " attempts=" << resyncAttempt_ << "\n";
  fail(reason, reason == "TERMINAL_RESYNC_TIMEOUT" ? "Terminal did not recover after resync and reopen."
                                                   : "Terminal did not recover after reopening the stream.");
}

void TerminalSession::fail(const std::string& code, std::optional<std::string> message) {
  if (disposed_) return;
  appLog().warn(kLogChannel, "failed machine=" + options_.machineId + " agent=" + options_.agentId + " stream=" +
                                 streamId_.value_or("") + " code=" + code + (message ? " message=" + *message : ""));
  inputUnanswered(code);
  ++generation_;
  cancelTimers();
  dropPendingInput();
  streamId_.reset();
  linkMode_.reset();
  status_ = TerminalSessionStatus::error;
  errorCode_ = code;
  errorMessage_ = std::move(message);
  resyncing_ = false;
  endUploadAsFailed();
  notifyListeners();
}

void TerminalSession::transportLost(const std::string& message) {
  if (disposed_ || status_ == TerminalSessionStatus::closed || status_ == TerminalSessionStatus::takenOver) return;
  appLog().warn(kLogChannel, "transport lost machine=" + options_.machineId + " agent=" + options_.agentId +
                                 " message=" + message);
  inputUnanswered("transport_lost");
  fail("TERMINAL_DISCONNECTED", message);
}

Future<boost::json::object> TerminalSession::searchPassage(boost::json::object request) {
  if (!attachedPanel_) co_return boost::json::object{{"ok", false}, {"error", kNoPane}};
  // Only the pane's own future is awaited: nothing of the session is read after it.
  co_return co_await attachedPanel_->searchPassage(std::move(request));
}

Future<void> TerminalSession::close() {
  closedByUser_ = true;
  ++generation_;
  cancelTimers();
  dropPendingInput();
  inputQueue_.clear();
  firstUnansweredInput_.reset();
  const std::optional<std::string> stream = streamId_;
  streamId_.reset();
  linkMode_.reset();
  status_ = TerminalSessionStatus::closed;
  resyncing_ = false;
  endUploadAsFailed();
  notifyListeners();
  if (stream) {
    Future<bool> sending = callbacks_.sendControl("terminal_close", json::object{{"streamId", *stream}});
    co_await guard(std::move(sending));
  }
}

void TerminalSession::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++generation_;
  cancelTimers();
  if (terminal_) {
    terminal_->onOutput = nullptr;
    terminal_->onResize = nullptr;
  }
  Controller::dispose();
}

// ---- Output ----

Future<void> TerminalSession::handleBinary(TerminalBinaryFrame frame) {
  if (disposed_ || !streamId_ || frame.streamId != *streamId_) return readyVoid();
  // Applying a frame never waits, so frames apply strictly in arrival order.
  const uint64_t generation = generation_;
  try {
    applyFrame(frame);
  } catch (const std::exception& e) {
    if (current(generation)) {
      std::cerr << "[terminal-session] renderer failed for " << options_.machineId << "/" << options_.agentId << ": "
                << e.what() << "\n";
      appLog().warn("renderer", "terminal renderer failed", std::string(e.what()));
      onRendererFailure();
    }
  }
  return readyVoid();
}

void TerminalSession::onRendererFailure() { requestResync("TERMINAL_RENDERER_FAILED"); }

void TerminalSession::applyFrame(const TerminalBinaryFrame& frame) {
  std::string payload;
  if (frame.compressed) {
    std::optional<std::string> plain = inflateTerminalPayload(frame.payload);
    if (!plain) {
      requestResync("TERMINAL_BINARY_DECODE_FAILED");
      return;
    }
    payload = std::move(*plain);
  } else {
    payload.assign(frame.payload.begin(), frame.payload.end());
  }
  switch (frame.kind) {
    case TerminalBinaryKind::keyframe:
      applyKeyframe(frame, std::move(payload));
      return;
    case TerminalBinaryKind::sync:
      if (resyncing_) return;
      if (frame.seq != expectedSeq_) {
        requestResync("TERMINAL_SEQUENCE_GAP");
        return;
      }
      advanceSeq(frame.seq);
      lastOutputAt_ = Loop::current().now();
      outputAnswered("sync");
      countForAck(0);
      return;
    case TerminalBinaryKind::output:
      if (resyncing_) return;
      if (frame.seq != expectedSeq_) {
        requestResync("TERMINAL_SEQUENCE_GAP");
        return;
      }
      writeText(payload);
      advanceSeq(frame.seq);
      lastOutputAt_ = Loop::current().now();
      outputAnswered("output");
      countForAck(payload.size());
      notifyListeners();
      return;
    default:
      return;
  }
}

void TerminalSession::applyKeyframe(const TerminalBinaryFrame& frame, std::string payload) {
  if (!frame.cols || !frame.rows) {
    requestResync("TERMINAL_KEYFRAME_INVALID");
    return;
  }
  const size_t plainSize = payload.size();
  if (options_.engine == "grok") {
    static const std::string kAlt = "\x1b[?1049h";
    const size_t at = payload.rfind("\x1b" "c", 0) == 0 ? 2 : 0;
    payload.insert(at, kAlt);
  }
  Utf8Decoded decoded = decodeUtf8WithCarry(payload);
  const int c = clampCols(*frame.cols);
  const int r = clampRows(*frame.rows);
  auto fresh = makeTerminal(c, r, false);
  fresh->write(decoded.text);
  bindTerminal(*fresh);
  replaceTerminal(std::move(fresh));
  cols_ = c;
  rows_ = r;
  utf8Carry_ = std::move(decoded.leftover);
  cursorBlinkOn_ = true;
  cursorWanted_ = terminal_->cursorVisible();
  terminal_->setCursorVisible(cursorWanted_ && cursorBlinkOn_);
  expectedSeq_ = frame.seq + 1;
  lastSeq_ = frame.seq;
  keyframeApplied_ = true;
  resyncing_ = false;
  resyncAttempt_ = 0;
  reopenCount_ = 0;
  errorCode_.reset();
  errorMessage_.reset();
  takenBy_.reset();
  watchdog_.cancel();
  status_ = TerminalSessionStatus::controlling;
  lastOutputAt_ = Loop::current().now();
  outputAnswered("keyframe");
  countForAck(plainSize);
  notifyListeners();
  if (viewport_) {
    pendingSize_ = viewport_;
    sendResizeNow();
  } else if (pendingSize_) {
    sendResizeNow();
  }
}

void TerminalSession::advanceSeq(int64_t seq) {
  expectedSeq_ = seq + 1;
  lastSeq_ = seq;
}

void TerminalSession::writeText(std::string_view bytes) {
  std::string joined = utf8Carry_;
  joined.append(bytes);
  Utf8Decoded decoded = decodeUtf8WithCarry(joined);
  utf8Carry_ = std::move(decoded.leftover);
  if (decoded.text.empty()) return;
  terminal_->setCursorVisible(cursorWanted_);
  terminal_->write(decoded.text);
  const bool wish = terminal_->cursorVisible();
  terminal_->setCursorVisible(wish && cursorBlinkOn_);
  cursorWanted_ = wish;
}

bool TerminalSession::setCursorBlinkPhase(bool on) {
  if (on == cursorBlinkOn_) return false;
  const bool before = terminal_->cursorVisible();
  cursorBlinkOn_ = on;
  terminal_->setCursorVisible(cursorWanted_ && on);
  return before != terminal_->cursorVisible();
}

void TerminalSession::countForAck(size_t bytes) {
  ++ackFrames_;
  ackBytes_ += bytes;
  if (ackBytes_ >= kAckBytes) {
    acknowledge();
  } else if (!ackTimer_.isActive()) {
    ackTimer_ = startTimer(kAckDelay, [this] { acknowledge(); });
  }
}

void TerminalSession::acknowledge() {
  ackTimer_.cancel();
  if (!streamId_ || lastSeq_ < 0 || ackFrames_ == 0) return;
  ackFrames_ = 0;
  ackBytes_ = 0;
  sendControlChecked("terminal_ack", json::object{{"streamId", *streamId_}, {"lastSeq", lastSeq_}},
                     "Terminal ACK was not sent")
      .ignore();
}

Future<void> TerminalSession::sendControlChecked(std::string type, json::object payload, std::string lostMessage) {
  const uint64_t generation = generation_;
  Future<bool> sending = callbacks_.sendControl(std::move(type), std::move(payload));
  const bool sent = co_await guard(std::move(sending));
  if (!sent && current(generation)) transportLost(lostMessage);
}

// ---- Input ----

bool TerminalSession::acceptsInput() const {
  return !options_.readOnly && !options_.watchOnly && !serverReadOnly_ &&
         options_.inputContext == openInputContext_ && options_.watchOnly == openWatchOnly_ &&
         status_ == TerminalSessionStatus::controlling && streamId_.has_value();
}

void TerminalSession::sendInput(std::string_view bytes) {
  if (!acceptsInput() || bytes.empty()) return;
  const bool urgent = bytes.find('\r') != std::string_view::npos ||
                      bytes.find("\x1b[200~") != std::string_view::npos ||
                      bytes.find("\x1b[201~") != std::string_view::npos;
  if (urgent) flushInput();
  while (!bytes.empty()) {
    const size_t room = kMaxPendingInput - pendingInput_.size();
    pendingInput_.append(bytes.substr(0, room));
    bytes.remove_prefix(std::min(room, bytes.size()));
    if (pendingInput_.size() == kMaxPendingInput) flushInput();
  }
  if (urgent) {
    flushInput();
  } else if (!pendingInput_.empty() && !flushTimer_.isActive()) {
    const MonoTime now = Loop::current().now();
    if (!lastFlushAt_ || now - *lastFlushAt_ >= kFlushDelay) {
      flushInput();
    } else {
      flushTimer_ = startTimer(kFlushDelay, [this] { flushInput(); });
    }
  }
}

void TerminalSession::dropPendingInput() {
  pendingInput_.clear();
  flushTimer_.cancel();
}

void TerminalSession::flushInput() {
  flushTimer_.cancel();
  if (!acceptsInput()) {
    pendingInput_.clear();
    return;
  }
  if (pendingInput_.empty()) return;
  std::string bytes = std::move(pendingInput_);
  pendingInput_.clear();
  lastFlushAt_ = Loop::current().now();
  if (!streamId_) return;
  inputQueue_.push_back(std::move(bytes));
  if (!inputDraining_) drainInput(generation_, *streamId_).ignore();
}

Future<void> TerminalSession::drainInput(uint64_t generation, std::string stream) {
  inputDraining_ = true;
  auto stillOk = [this, generation, &stream] { return current(generation) && acceptsInput() && streamId_ == stream; };
  while (!inputQueue_.empty() && stillOk()) {
    std::string bytes = std::move(inputQueue_.front());
    inputQueue_.pop_front();
    for (size_t at = 0; at < bytes.size() && stillOk(); at += kInputSlice) {
      const std::string_view slice = std::string_view(bytes).substr(at, kInputSlice);
      TerminalBinaryFrame frame{.kind = TerminalBinaryKind::input, .streamId = stream, .seq = inputSeq_++,
                                .payload = Bytes(slice.begin(), slice.end())};
      const MonoTime started = Loop::current().now();
      Future<bool> sending = callbacks_.sendBinary(std::move(frame));
      bool sent = false;
      try {
        sent = co_await guard(std::move(sending));
      } catch (...) {
        sent = false;
      }
      if (!current(generation)) co_return;
      const Duration took = Loop::current().now() - started;
      if (took >= kSlowAnswer) {
        appLog().warn(kLogChannel, "input send slow machine=" + options_.machineId + " agent=" + options_.agentId +
                                       " stream=" + stream + " link=" + linkMode_.value_or("") +
                                       " tookMs=" + std::to_string(millisOf(took)) +
                                       " bytes=" + std::to_string(slice.size()));
      }
      if (!sent) {
        inputDraining_ = false;
        transportLost("Terminal input was not sent");
        co_return;
      }
      if (!firstUnansweredInput_) firstUnansweredInput_ = started;
    }
  }
  if (current(generation)) inputDraining_ = false;
}

void TerminalSession::outputAnswered(const std::string& cause) {
  settleFirstInput(cause == "sync" ? kSlowSyncAnswer : kSlowAnswer, "input answered late", " by=" + cause);
}

void TerminalSession::inputUnanswered(const std::string& cause) {
  settleFirstInput(kSlowAnswer, "input unanswered", " until=" + cause);
}

void TerminalSession::settleFirstInput(Duration slow, const std::string& what, const std::string& tail) {
  if (!firstUnansweredInput_) return;
  const Duration waited = Loop::current().now() - *firstUnansweredInput_;
  firstUnansweredInput_.reset();
  if (waited < slow) return;
  appLog().warn(kLogChannel, what + " machine=" + options_.machineId + " agent=" + options_.agentId + " stream=" +
                                 streamId_.value_or("") + " link=" + linkMode_.value_or("") +
                                 " waitedMs=" + std::to_string(millisOf(waited)) + tail);
}

Future<bool> TerminalSession::pasteText(std::string text) {
  if (!acceptsInput() || text.empty() || !streamId_) co_return false;
  TerminalBinaryFrame frame{.kind = TerminalBinaryKind::paste, .streamId = *streamId_,
                            .payload = Bytes(text.begin(), text.end())};
  // A paste that can never be encoded is refused here instead of failing the
  // send, which would tear the stream down.
  if (frame.payload.size() + 24 > terminalPlainLimit(frame.kind)) {
    lastRefusal_ = "The paste is too large to send (at most 6 MiB).";
    notifyListeners();
    co_return false;
  }
  const uint64_t generation = generation_;
  Future<bool> sending = callbacks_.sendBinary(std::move(frame));
  const bool sent = co_await guard(std::move(sending));
  if (!sent && current(generation)) transportLost("Terminal paste was not sent");
  co_return sent;
}

Future<bool> TerminalSession::sendComposerText(std::string text) {
  if (!acceptsInput() || trimWhiteSpace(text).empty()) co_return false;
  std::string content(text);
  while (!content.empty() && std::isspace(static_cast<unsigned char>(content.back()))) content.pop_back();
  json::object message{{"content", content}, {"agentId", options_.agentId}, {"mode", "auto"}};
  if (options_.inputContext) message["inputContext"] = *options_.inputContext;
  if (options_.client && options_.client->kind == "desktop") message["usageIntent"] = "interactive";
  Future<bool> sending = callbacks_.sendControl("message", std::move(message));
  co_return co_await guard(std::move(sending));
}

void TerminalSession::setInputContext(std::optional<std::string> context, bool watchOnly) {
  options_.inputContext = std::move(context);
  options_.watchOnly = watchOnly;
  if (options_.inputContext == openInputContext_ && watchOnly == openWatchOnly_) return;
  reopenCount_ = 0;
  openWith(OpenRequest{.cols = cols_, .rows = rows_, .keepTerminal = true, .freshStart = false, .redial = false})
      .ignore();
}

void TerminalSession::stageInputContext(std::optional<std::string> context, bool watchOnly) {
  const bool changed = context != options_.inputContext || watchOnly != options_.watchOnly;
  options_.inputContext = std::move(context);
  options_.watchOnly = watchOnly;
  if (changed) dropPendingInput();
}

// ---- Size ----

void TerminalSession::reportViewport(int cols, int rows) {
  viewport_ = std::make_pair(clampCols(cols), clampRows(rows));
  if (viewportWait_ && !viewportWait_->isCompleted()) viewportWait_->complete();
}

void TerminalSession::resize(int cols, int rows) {
  if (options_.readOnly || options_.watchOnly) return;
  pendingSize_ = std::make_pair(clampCols(cols), clampRows(rows));
  const MonoTime now = Loop::current().now();
  if (!resizeTimer_.isActive() && (!lastResizeAt_ || now - *lastResizeAt_ >= kResizeDelay)) {
    sendResizeNow();
  } else {
    resizeTimer_ = startTimer(kResizeDelay, [this] { sendResizeNow(); });
  }
}

void TerminalSession::sendResizeNow() {
  resizeTimer_.cancel();
  if (!acceptsInput() || !pendingSize_) return;
  const auto [c, r] = *pendingSize_;
  pendingSize_.reset();
  if (c == cols_ && r == rows_) return;
  cols_ = c;
  rows_ = r;
  terminal_->resize(c, r);
  lastResizeAt_ = Loop::current().now();
  sendControlChecked("terminal_resize",
                     json::object{{"streamId", *streamId_}, {"resizeSeq", resizeSeq_++}, {"cols", c}, {"rows", r}},
                     "Terminal resize was not sent")
      .ignore();
  notifyListeners();
}

// ---- Scroll commands ----

void TerminalSession::sendScrollCommand(bool up) {
  if (options_.engine != "grok") return;
  if (scrollUp_ && *scrollUp_ != up) sendScrollNow();
  scrollUp_ = up;
  ++scrollLines_;
  scrollTimer_ = startTimer(kScrollDelay, [this] { sendScrollNow(); });
}

void TerminalSession::sendScrollNow() {
  scrollTimer_.cancel();
  const std::optional<bool> up = scrollUp_;
  const int lines = scrollLines_;
  scrollUp_.reset();
  scrollLines_ = 0;
  if (!up || lines < 1 || !acceptsInput()) return;
  callbacks_.sendControl("terminal_scroll",
                         json::object{{"streamId", *streamId_}, {"direction", *up ? "up" : "down"}, {"lines", lines}})
      .ignore();
}

}  // namespace corvane

namespace corvane {

// ---- Uploads ----

Future<bool> TerminalSession::pasteImage(Bytes bytes) {
  if (bytes.empty()) return Future<bool>::ready(false);
  return upload(TerminalBinaryKind::imagePaste, std::move(bytes), std::nullopt, "image");
}

Future<bool> TerminalSession::pasteFile(std::string name, Bytes bytes) {
  if (name.empty() || bytes.empty()) return Future<bool>::ready(false);
  return upload(TerminalBinaryKind::pasteFile, std::move(bytes), std::move(name), "file");
}

Future<std::optional<bool>> TerminalSession::within(Future<bool> f, Duration limit) {
  Completer<std::optional<bool>> out;
  auto timer = std::make_shared<Timer>(startTimer(limit, [out]() mutable {
    if (!out.isCompleted()) out.complete(std::nullopt);
  }));
  f.onComplete([f, out, timer]() mutable {
    timer->cancel();
    if (out.isCompleted()) return;
    out.complete(std::optional<bool>(!f.hasError() && f.value()));
  });
  return out.future();
}

Future<bool> TerminalSession::waitForConfirmation(std::shared_ptr<ActiveUpload> up) {
  if (!up->wake) up->wake.emplace();
  Future<bool> woken = up->wake->future();
  Future<std::optional<bool>> waiting = within(std::move(woken), 30s);
  const std::optional<bool> result = co_await guard(std::move(waiting));
  co_return result.has_value();
}

Future<bool> TerminalSession::upload(TerminalBinaryKind kind, Bytes bytes, std::optional<std::string> filename,
                                     std::string uploadKind) {
  if (!acceptsInput() || upload_ || !streamId_) co_return false;
  auto up = std::make_shared<ActiveUpload>();
  upload_ = up;
  const uint64_t generation = generation_;
  const std::string stream = *streamId_;
  const auto total = static_cast<int64_t>(bytes.size());
  stalledUpload_.reset();
  uploadProgress_ = UploadProgress{filename.value_or("image"), 0, total};
  notifyListeners();
  auto isCurrent = [this, generation, up] { return current(generation) && upload_ == up; };

  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) {
      up->begun = Completer<bool>();
      Future<bool> cancelling = callbacks_.sendControl("terminal_chunked_upload_cancel", json::object{{"streamId", stream}});
      co_await guard(std::move(cancelling));
      if (!isCurrent()) co_return false;
    }
    json::object begin{{"streamId", stream}, {"uploadKind", uploadKind}, {"totalBytes", total}};
    if (filename) begin["filename"] = *filename;
    Future<bool> beginning = callbacks_.sendControl("terminal_chunked_upload_begin", std::move(begin));
    const bool sent = co_await guard(std::move(beginning));
    if (!isCurrent()) co_return false;
    if (!sent) {
      forgetUpload();
      transportLost("Terminal upload request was not sent");
      co_return false;
    }
    Future<std::optional<bool>> answering = within(up->begun.future(), 10s);
    const std::optional<bool> accepted = co_await guard(std::move(answering));
    if (!isCurrent()) co_return false;
    if (!accepted) {
      Future<void> abandoning = abandonUpload(up, false);
      co_await guard(std::move(abandoning));
      co_return false;
    }
    if (*accepted) break;
    if (attempt == 0 && up->refusal == "an upload is already in progress on this pane") continue;
    forgetUpload();
    co_return false;
  }

  int64_t sentBytes = 0;
  int64_t index = 0;
  auto waitConfirmed = [&](auto enough) -> Future<bool> {
    // True to go on; false when the upload stopped (stalled or not current).
    while (!enough() && !up->done.isCompleted()) {
      Future<bool> confirming = waitForConfirmation(up);
      const bool woke = co_await guard(std::move(confirming));
      if (!isCurrent()) co_return false;
      if (!woke) {
        Future<void> abandoning = abandonUpload(up, true);
        co_await guard(std::move(abandoning));
        co_return false;
      }
    }
    co_return true;
  };
  while (sentBytes < total && !up->done.isCompleted()) {
    Future<bool> windowOpen = waitConfirmed([&] { return sentBytes - up->confirmedBytes < kUploadWindow; });
    if (!co_await guard(std::move(windowOpen))) co_return false;
    if (up->done.isCompleted()) break;
    const size_t n = std::min<size_t>(kUploadChunk, static_cast<size_t>(total - sentBytes));
    TerminalBinaryFrame chunk{.kind = kind, .streamId = stream, .seq = index++,
                              .payload = Bytes(bytes.begin() + sentBytes, bytes.begin() + sentBytes + n)};
    Future<bool> sending = callbacks_.sendBinary(std::move(chunk));
    const bool sent = co_await guard(std::move(sending));
    if (!isCurrent()) co_return false;
    if (!sent) {
      forgetUpload();
      transportLost("Terminal upload chunk was not sent");
      co_return false;
    }
    sentBytes += static_cast<int64_t>(n);
  }
  Future<bool> allConfirmed = waitConfirmed([&] { return up->confirmedBytes >= total; });
  if (!co_await guard(std::move(allConfirmed))) co_return false;
  Future<std::optional<bool>> delivering = within(up->done.future(), 120s);
  const std::optional<bool> delivered = co_await guard(std::move(delivering));
  if (!isCurrent()) co_return false;
  if (!delivered || !*delivered) {
    Future<void> abandoning = abandonUpload(up, false);
    co_await guard(std::move(abandoning));
    co_return false;
  }
  forgetUpload();
  co_return true;
}

Future<void> TerminalSession::abandonUpload(std::shared_ptr<ActiveUpload> up, bool stalled) {
  if (stalled && uploadProgress_) {
    stalledUpload_ = uploadProgress_;
    appLog().warn(kLogChannel, "upload stalled machine=" + options_.machineId + " agent=" + options_.agentId +
                                   " confirmed=" + std::to_string(uploadProgress_->bytesWritten) + "/" +
                                   std::to_string(uploadProgress_->totalBytes));
  }
  Future<bool> cancelling =
      streamId_ ? callbacks_.sendControl("terminal_chunked_upload_cancel", json::object{{"streamId", *streamId_}})
                : Future<bool>::ready(false);
  if (upload_ == up) forgetUpload();
  co_await guard(std::move(cancelling));
}

void TerminalSession::forgetUpload() {
  upload_.reset();
  uploadProgress_.reset();
  notifyListeners();
}

void TerminalSession::endUploadAsFailed() {
  if (upload_) {
    upload_->settle(upload_->begun, false);
    upload_->settle(upload_->done, false);
  }
  upload_.reset();
  uploadProgress_.reset();
}

Future<void> TerminalSession::cancelUpload() {
  if (!upload_) co_return;
  upload_->settle(upload_->begun, false);
  upload_->settle(upload_->done, false);
  forgetUpload();
  if (streamId_) {
    Future<bool> cancelling = callbacks_.sendControl("terminal_chunked_upload_cancel", json::object{{"streamId", *streamId_}});
    co_await guard(std::move(cancelling));
  }
}

void TerminalSession::onUploadEvent(const std::string& type, const json::object& payload) {
  auto integer = [&](std::string_view key) -> std::optional<int64_t> {
    const json::value* v = payload.if_contains(key);
    if (!v || !v->is_number()) return std::nullopt;
    return static_cast<int64_t>(v->to_number<double>());
  };
  if (type == "terminal_chunked_upload_begin_result") {
    const json::value* a = payload.if_contains("accepted");
    const bool accepted = a && a->is_bool() && a->get_bool();
    if (upload_ && !upload_->begun.isCompleted()) {
      upload_->refusal = accepted ? std::nullopt : stringField(payload, "reason");
      upload_->settle(upload_->begun, accepted);
    }
    if (!accepted && (stringField(payload, "code") == "TERMINAL_STREAM_NOT_FOUND" ||
                      stringField(payload, "reason") == "no live terminal stream for this pane (reopen it and try again)")) {
      recoverByReopening("TERMINAL_STREAM_NOT_FOUND");
    }
  } else if (type == "terminal_chunked_upload_progress") {
    const std::optional<int64_t> written = integer("bytesWritten");
    const std::optional<int64_t> total = integer("totalBytes");
    if (written && upload_) upload_->ack(*written);
    if (written && total && uploadProgress_) {
      uploadProgress_ = uploadProgress_->copyWith(*written, *total);
      notifyListeners();
    }
  } else if (upload_ && !upload_->done.isCompleted()) {
    upload_->settle(upload_->done, true);
  }
}

}  // namespace corvane
