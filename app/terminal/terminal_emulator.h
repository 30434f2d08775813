// A terminal emulator: libvterm's parser and state layer under our own
// buffers (main with scrollback, alternate without), plus the key handler
// chain that turns key events into the bytes a program reads.
//
//   TerminalEmulator term(80, 24);
//   term.onOutput = [&](std::string_view bytes) { session.sendInput(bytes); };
//   term.write("hello\r\n");                      // program output
//   term.buffer().lineText(0);                    // "hello"
//   term.keyInput(TerminalKeyEvent{.key = TerminalKey::enter});
//
// Output the program provokes while its own bytes are fed (status and
// cursor-position reports) is not the user's input: cursor-position reports
// are dropped, OSC 52 clipboard writes are ignored, repeat requests are
// expanded here with their count cut to a screenful, and control sequences
// with more arguments than the state layer holds are dropped. Loop thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/terminal/terminal_buffer.h"
#include "ui/foundation/change_notifier.h"

namespace corvane {

enum class TerminalKey {
  character,
  enter,
  numpadEnter,
  backspace,
  tab,
  escape,
  up,
  down,
  left,
  right,
  home,
  end,
  pageUp,
  pageDown,
  insert,
  del,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
};

struct TerminalKeyEvent {
  TerminalKey key = TerminalKey::character;
  char32_t character = 0;  // for TerminalKey::character
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

class TerminalEmulator;

// One handler of the key chain: the bytes to send for the event, or none.
using TerminalKeyHandler = std::function<std::optional<std::string>(const TerminalKeyEvent&, TerminalEmulator&)>;

// Shift+Enter (no Ctrl, no Alt) sends ESC "[13;2u"; everything else goes to
// `inner`.
TerminalKeyHandler shiftEnterInputHandler(TerminalKeyHandler inner);
// Alt (without Ctrl) with Enter, numpad Enter or Backspace sends ESC before
// the plain key's bytes from `inner` (with Shift and Alt released); everything
// else goes to `inner` unchanged.
TerminalKeyHandler altAsMetaInputHandler(TerminalKeyHandler inner);

class TerminalEmulator {
 public:
  static constexpr size_t kScrollback = 10000;

  TerminalEmulator(int cols, int rows, size_t scrollback = kScrollback);
  ~TerminalEmulator();
  TerminalEmulator(const TerminalEmulator&) = delete;
  TerminalEmulator& operator=(const TerminalEmulator&) = delete;

  // Bytes the terminal sends to the program: encoded keys, pastes, replies.
  std::function<void(std::string_view bytes)> onOutput;
  // The program changed the size (not called for resize()).
  std::function<void(int cols, int rows)> onResize;
  // Told when anything in the buffers changed, and on every resize.
  ChangeNotifier& changes() { return changes_; }

  // Feeds program output (UTF-8 text). An unfinished control sequence at
  // the end waits for the next write.
  void write(std::string_view output);
  void resize(int cols, int rows);
  int cols() const;
  int rows() const;

  // The buffer shown: the alternate one while the program uses it.
  const TerminalBuffer& buffer() const { return altActive_ ? *alt_ : *main_; }
  const TerminalBuffer& mainBuffer() const { return *main_; }
  bool altScreenActive() const { return altActive_; }
  int cursorRow() const;
  int cursorCol() const;
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorVisible(bool visible);
  int mouseMode() const { return mouseMode_; }
  const std::string& title() const { return title_; }

  // The key chain (Alt-as-meta around Shift+Enter around the default keys);
  // true when it produced bytes, which go to onOutput.
  bool keyInput(const TerminalKeyEvent& event);
  // The default chain alone: the key table, Ctrl and Alt handling.
  std::optional<std::string> defaultKeyBytes(const TerminalKeyEvent& event);
  // Pastes text as typed, bracketed when the program asked for it. The
  // end-of-paste marker is stripped from the text, so the text cannot end
  // the bracket early.
  void paste(std::string_view text);
  // Mouse report of a button press or release at a cell (when the program
  // asked for mouse reports).
  void mouseButton(int row, int col, int button, bool pressed);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<TerminalBuffer> main_;
  std::unique_ptr<TerminalBuffer> alt_;
  bool altActive_ = false;
  bool cursorVisible_ = true;
  int mouseMode_ = 0;
  std::string title_;
  TerminalKeyHandler chain_;
  ChangeNotifier changes_;
  friend struct Impl;
};

}  // namespace corvane
