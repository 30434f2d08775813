// One live terminal stream of one agent on one machine: opening, the ready
// answer, heartbeat, the resync and reopen ladder, take-over, failure and
// closing, and the byte paths (ordered output frames with inflation and
// UTF-8 carry, acknowledgements, batched input, resizes, pastes, composer
// messages, scroll commands).
//
//   TerminalSession s({.agentId = "a1", .machineId = "m1"},
//                     {.requestRedial = ..., .sendControl = ..., .sendBinary = ...});
//   s.open(true);                       // waits up to 2 s for the viewport
//   s.reportViewport(120, 40);
//   s.handleFrame("terminal_ready", payload);
//   s.handleBinary(frame);              // the first keyframe makes it controlling
//
// Every step that waits re-checks `generation()` afterwards and drops its
// result when the session was reopened, failed, closed or disposed. Loop
// thread only.
#pragma once

#include <boost/json.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/sleep_aware.h"
#include "app/e2ee/terminal_frame.h"
#include "app/terminal/terminal_binary.h"
#include "app/terminal/terminal_emulator.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

// Progress of a terminal upload as the daemon reports it.
struct UploadProgress {
  std::string filename;
  int64_t bytesWritten = 0;
  int64_t totalBytes = 0;

  // bytesWritten / totalBytes clamped to 0..1; 0 for a total below 1.
  double percent() const;
  UploadProgress copyWith(int64_t written, int64_t total) const { return {filename, written, total}; }
  bool operator==(const UploadProgress&) const = default;
};

enum class TerminalSessionStatus { closed, opening, controlling, resyncing, takenOver, error };
std::string toString(TerminalSessionStatus status);

struct TerminalSessionOptions {
  std::string agentId{};
  std::string name{};
  std::string engine{};
  std::string machineId{};
  std::optional<TerminalClientDescriptor> client{};
  std::optional<std::string> inputContext{};
  bool readOnly = false;
  bool takeover = true;
  bool watchOnly = false;
};

// The three seams to the machine's daemon connection.
struct TerminalSessionCallbacks {
  std::function<Future<void>()> requestRedial{};
  // True when the daemon frame was written.
  std::function<Future<bool>(std::string type, boost::json::object payload)> sendControl{};
  // True when the frame was encoded and written.
  std::function<Future<bool>(TerminalBinaryFrame frame)> sendBinary{};
};

// The pane view showing a session (one at most); the session forwards the
// pane operations to it.
// A reading position a pane remembered for a desk device's visit.
class TerminalReadingBookmark {
 public:
  virtual ~TerminalReadingBookmark() = default;
  // Still restorable: same pane, buffer and stream, and its row unchanged
  // (or it was taken at the end).
  virtual bool valid() const = 0;
  // Schedules the one restore; false (and released) when it cannot.
  virtual bool restore() = 0;
  virtual void release() = 0;
};

// The find commands a pane takes: open the find, next and previous match.
enum class TerminalFindAction { open, next, previous };

class TerminalPaneView {
 public:
  virtual ~TerminalPaneView() = default;
  virtual bool focusInput() = 0;
  virtual void find(TerminalFindAction action) = 0;
  // A desk dial: phase 0 down, 1 moving, 2 up.
  virtual void scroll(int phase, int dy, int velocity) = 0;
  virtual bool showLatestReading() = 0;
  virtual std::shared_ptr<TerminalReadingBookmark> bookmarkReading() = 0;
  // A voice device's passage requests (answered at once, and after a scan).
  virtual boost::json::object selectPassage(const boost::json::object& request) = 0;
  virtual Future<boost::json::object> searchPassage(boost::json::object request) = 0;
};

class TerminalSession final : public Controller {
 public:
  static constexpr int kMinCols = 40, kMaxCols = 300, kMinRows = 12, kMaxRows = 120;
  static constexpr size_t kMaxPendingInput = 8192;
  static constexpr size_t kInputSlice = 65536;
  static constexpr size_t kAckBytes = 65536;

  TerminalSession(TerminalSessionOptions options, TerminalSessionCallbacks callbacks);
  ~TerminalSession() override;

  Future<void> open(bool waitForViewportSize = false);
  Future<void> reopen(bool force = false, bool redial = true);
  Future<void> close();
  void dispose() override;

  // True for the terminal_ types of the protocol (whether or not the event
  // concerned this session); false for others and after disposal.
  Future<bool> handleFrame(std::string type, boost::json::object payload);
  // Applies a frame of the open stream, in arrival order.
  Future<void> handleBinary(TerminalBinaryFrame frame);
  void transportLost(const std::string& message);
  void onRendererFailure();

  void reportViewport(int cols, int rows);
  void resize(int cols, int rows);
  bool acceptsInput() const;
  // Bytes the terminal produced (typed keys, replies, bracketed pastes).
  void sendInput(std::string_view bytes);
  // One raw paste frame. Text over the paste frame limit is refused before
  // sending (false), with `lastRefusal()` saying why; the stream stays up.
  Future<bool> pasteText(std::string text);
  Future<bool> sendComposerText(std::string text);
  void sendScrollCommand(bool up);
  // Uploads through numbered chunks; true when the daemon delivered the paste.
  Future<bool> pasteImage(Bytes bytes);
  Future<bool> pasteFile(std::string name, Bytes bytes);
  Future<void> cancelUpload();
  const std::optional<UploadProgress>& uploadProgress() const { return uploadProgress_; }
  const std::optional<UploadProgress>& stalledUpload() const { return stalledUpload_; }
  bool setCursorBlinkPhase(bool on);
  void setInputContext(std::optional<std::string> context, bool watchOnly);
  void stageInputContext(std::optional<std::string> context, bool watchOnly);
  // The next open does not take the terminal over from another client.
  void clearTakeover() { takeoverWish_ = false; }

  // State.
  TerminalSessionStatus status() const { return status_; }
  const std::optional<std::string>& streamId() const { return streamId_; }
  const std::string& requestId() const { return requestId_; }
  const std::optional<std::string>& linkMode() const { return linkMode_; }
  bool serverReadOnly() const { return serverReadOnly_; }
  const std::optional<std::string>& errorCode() const { return errorCode_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  const std::optional<TerminalClientDescriptor>& takenBy() const { return takenBy_; }
  const std::optional<std::string>& lastRefusal() const { return lastRefusal_; }
  bool closedByUser() const { return closedByUser_; }
  bool resyncing() const { return resyncing_; }
  int resyncAttempt() const { return resyncAttempt_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  std::optional<std::pair<int, int>> viewportSize() const { return viewport_; }
  uint64_t generation() const { return generation_; }
  int64_t lastSeq() const { return lastSeq_; }
  int64_t inputSeq() const { return inputSeq_; }
  bool cursorWanted() const { return cursorWanted_; }
  bool cursorBlinkOn() const { return cursorBlinkOn_; }
  bool disposed() const { return disposed_; }
  const TerminalSessionOptions& options() const { return options_; }
  TerminalEmulator& terminal() { return *terminal_; }
  const TerminalEmulator& terminal() const { return *terminal_; }
  // The terminal the last replacement took out (unbound, read only), kept
  // until the next one so a pane can carry its reading position over.
  const TerminalEmulator* retiredTerminal() const { return retiredTerminal_.get(); }

  // The pane view; a pane leaving forgets itself only when it still is the one.
  void attachPanel(TerminalPaneView* pane) { attachedPanel_ = pane; }
  void detachViewport(TerminalPaneView* pane) {
    if (attachedPanel_ == pane) attachedPanel_ = nullptr;
  }
  TerminalPaneView* attachedPanel() const { return attachedPanel_; }
  // Gives the attached pane its input focus; false without one.
  bool focusInput() { return attachedPanel_ && attachedPanel_->focusInput(); }
  void scroll(int phase, int dy, int velocity) {
    if (attachedPanel_) attachedPanel_->scroll(phase, dy, velocity);
  }
  void find(TerminalFindAction action) {
    if (attachedPanel_) attachedPanel_->find(action);
  }
  bool showLatestReading() { return attachedPanel_ && attachedPanel_->showLatestReading(); }
  std::shared_ptr<TerminalReadingBookmark> bookmarkReading() {
    return attachedPanel_ ? attachedPanel_->bookmarkReading() : nullptr;
  }
  static constexpr const char* kNoPane = "Open the terminal pane first.";
  boost::json::object selectPassage(const boost::json::object& request) {
    if (attachedPanel_) return attachedPanel_->selectPassage(request);
    return {{"ok", false}, {"error", kNoPane}};
  }
  Future<boost::json::object> searchPassage(boost::json::object request);

 private:
  static constexpr size_t kUploadChunk = 262144;
  static constexpr int64_t kUploadWindow = 1048576;

  struct ActiveUpload;
  struct OpenRequest {
    int cols = 80;
    int rows = 24;
    bool keepTerminal = false;
    bool freshStart = true;
    bool waitForViewport = false;
    bool redial = true;
  };

  Future<void> openWith(OpenRequest request);
  Future<bool> resendOpen(boost::json::object payload, uint64_t generation);
  Future<void> onOpenWatchdog(uint64_t generation);
  boost::json::object openPayload();
  std::unique_ptr<TerminalEmulator> makeTerminal(int cols, int rows, bool bind);
  void bindTerminal(TerminalEmulator& t);
  void replaceTerminal(std::unique_ptr<TerminalEmulator> fresh);
  bool current(uint64_t generation) const { return !disposed_ && generation_ == generation; }
  bool openStillPending(uint64_t generation) const {
    return current(generation) && status_ == TerminalSessionStatus::opening && !streamId_;
  }

  void onReady(const boost::json::object& payload);
  void onClosed(const boost::json::object& payload);
  void onError(const boost::json::object& payload);
  void heartbeatTick(int64_t tick);
  void requestResync(const std::string& code);
  void sendResyncAttempt();
  void recoverByReopening(const std::string& reason = "TERMINAL_RESYNC_TIMEOUT");
  void fail(const std::string& code, std::optional<std::string> message);
  void cancelTimers();
  void armWatchdog(std::function<void()> onExpiry);

  void applyFrame(const TerminalBinaryFrame& frame);
  void applyKeyframe(const TerminalBinaryFrame& frame, std::string payload);
  void advanceSeq(int64_t seq);
  void writeText(std::string_view bytes);
  void countForAck(size_t bytes);
  void acknowledge();
  void flushInput();
  Future<void> drainInput(uint64_t generation, std::string streamId);
  void sendResizeNow();
  void sendScrollNow();
  void outputAnswered(const std::string& cause);
  void inputUnanswered(const std::string& cause);
  void settleFirstInput(Duration slow, const std::string& what, const std::string& tail);
  void dropPendingInput();
  Future<bool> upload(TerminalBinaryKind kind, Bytes bytes, std::optional<std::string> filename,
                      std::string uploadKind);
  Future<std::optional<bool>> within(Future<bool> f, Duration limit);
  Future<bool> waitForConfirmation(std::shared_ptr<ActiveUpload> up);
  Future<void> abandonUpload(std::shared_ptr<ActiveUpload> up, bool stalled);
  void forgetUpload();
  void endUploadAsFailed();
  void onUploadEvent(const std::string& type, const boost::json::object& payload);
  Future<void> sendControlChecked(std::string type, boost::json::object payload, std::string lostMessage);

  TerminalSessionOptions options_;
  TerminalSessionCallbacks callbacks_;

  TerminalSessionStatus status_ = TerminalSessionStatus::closed;
  std::optional<std::string> streamId_;
  std::string requestId_;
  std::optional<std::string> linkMode_;
  bool serverReadOnly_ = false;
  std::optional<std::string> errorCode_;
  std::optional<std::string> errorMessage_;
  std::optional<TerminalClientDescriptor> takenBy_;
  std::optional<std::string> lastRefusal_;
  bool closedByUser_ = false;
  int cols_ = 80;
  int rows_ = 24;
  std::optional<std::pair<int, int>> viewport_;
  std::optional<Completer<void>> viewportWait_;
  std::unique_ptr<TerminalEmulator> terminal_;
  std::unique_ptr<TerminalEmulator> retiredTerminal_;
  TerminalPaneView* attachedPanel_ = nullptr;
  uint64_t generation_ = 0;
  bool disposed_ = false;

  // The settings the latest open carried.
  bool takeoverWish_ = true;
  bool openTakeover_ = true;
  std::optional<std::string> openInputContext_;
  bool openWatchOnly_ = false;

  // Recovery and liveness.
  bool resyncing_ = false;
  int resyncAttempt_ = 0;
  int reopenCount_ = 0;
  bool redialTried_ = false;
  SleepAwareTimer watchdog_;
  Timer heartbeat_;
  int64_t heartbeatTick_ = 0;
  int64_t lastHeartbeatTick_ = 0;
  std::optional<MonoTime> lastOutputAt_;

  // Output.
  std::optional<int64_t> expectedSeq_;
  int64_t lastSeq_ = -1;
  size_t ackFrames_ = 0;
  size_t ackBytes_ = 0;
  Timer ackTimer_;
  std::string utf8Carry_;
  bool keyframeApplied_ = false;

  // Input.
  std::string pendingInput_;
  Timer flushTimer_;
  std::optional<MonoTime> lastFlushAt_;
  int64_t inputSeq_ = 0;
  std::optional<int64_t> lastRealigned_;
  std::optional<MonoTime> firstUnansweredInput_;
  std::deque<std::string> inputQueue_;
  bool inputDraining_ = false;

  // Size.
  std::optional<std::pair<int, int>> pendingSize_;
  Timer resizeTimer_;
  std::optional<MonoTime> lastResizeAt_;
  int64_t resizeSeq_ = 0;

  // Scroll commands.
  std::optional<bool> scrollUp_;
  int scrollLines_ = 0;
  Timer scrollTimer_;

  bool cursorWanted_ = true;
  bool cursorBlinkOn_ = true;

  std::shared_ptr<ActiveUpload> upload_;
  std::optional<UploadProgress> uploadProgress_;
  std::optional<UploadProgress> stalledUpload_;
};

}  // namespace corvane
