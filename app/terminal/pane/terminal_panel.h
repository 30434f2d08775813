// The terminal pane: one session's emulator view, kept in step with the
// session (viewport size, follow tail, terminal replacement), with the
// keyboard and clipboard, selection, scrolling and the cursor blink.
//
//   make<TerminalPanel>({.session = &session, .focused = true, .live = true});
//
// The pane attaches itself to the session as its pane view; the session
// forwards focusInput() to it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/terminal/pane/pane_notice.h"
#include "app/terminal/pane/terminal_pane_header.h"
#include "app/terminal/pane/terminal_view.h"
#include "app/terminal/terminal_session.h"
#include "ui/services/keyboard.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/framework.h"

namespace corvane {

// What the pane knows of the machine's terminal capabilities.
struct TerminalPasteSupport {
  bool pasteRaw = false;    // text goes as one paste frame
  bool imagePaste = false;  // clipboard images upload into the terminal
};

struct TerminalPanelArgs {
  TerminalSession* session = nullptr;
  // This pane is the focused pane of its tab.
  bool focused = false;
  // The pane is laid out in the active tab: only then it paints, resizes
  // its terminal and blinks.
  bool live = true;
  // The least time between repaints for new output (the grid's crowded
  // tabs slow their unfocused panes); none: every change at once.
  std::optional<Duration> outputRepaintInterval{};
  // The host forbids typing into this pane.
  bool inputDisabled = false;
  std::function<void()> onFocusPane{};
  // The machine's capabilities; none while the machine is unknown.
  std::optional<TerminalPasteSupport> machine{};
  // The clipboard's image as PNG bytes (none: no image); unset: never an image.
  std::function<Future<std::optional<Bytes>>()> readClipboardImage{};
  // Moves input ownership to this app (retakes the blocked terminals and
  // selects the agent); unset: the session reopens with take-over.
  std::function<Future<void>()> onTakeControl{};
  // Links: the agent runs on this computer; its project folder; one chunk
  // of a media file on the agent's machine (the daemon's `agent_read_file`
  // reply; unset: none can be fetched); the per-user state folder whose
  // `media-previews` cache keeps the downloaded copies (none: the default).
  bool agentLocal = false;
  std::optional<std::string> workingFolder{};
  std::function<Future<boost::json::object>(std::string machineId, std::string agentId, std::string path,
                                            int64_t offset, std::optional<std::string> revision)>
      readMediaChunk{};
  std::optional<std::string> mediaStateFolder{};
  // Hands a link's URI to the desktop; unset: the desktop's default opener.
  std::function<Future<bool>(std::string uri)> launchLink{};
  // The header strip and its divider; off for hosts with a header of their own.
  bool showHeader = false;
  // The grid's form: the compact header, and never a composer grip.
  bool hideComposerGrip = false;
  // What the header shows of the agent, its machine and project.
  TerminalHeaderFacts header{};
  // The host's notice: in the header, and as a banner when `banner` is on.
  std::optional<PaneNotice> notice{};
  std::function<void()> onClose{};
  std::optional<PaneStartPhase> startPhase{};
  // Lets the header drag the pane; none: no drag.
  std::optional<PaneDragHandle> dragHandle{};
  // The composer: switched on for the pane (never shown on this computer
  // without pending input), its starting text, what runs after a send, and
  // the grip's toggle (none: no grip).
  bool showComposer = false;
  std::optional<std::string> pendingInput{};
  std::function<void()> onComposerSent{};
  std::function<void()> onToggleComposer{};
  // Marks the pane as the terminal's keymap region around `child`, bound to
  // the terminal's focus node (the keymap lives above this library); unset:
  // no region.
  std::function<ui::ViewPtr(ui::ViewPtr child, const ui::FocusNode* terminalFocus)> keymapRegion{};
  ui::Key key{};
};

// Maps a key press to the emulator's key event; none for keys it does not type.
std::optional<TerminalKeyEvent> terminalKeyEventFor(const ui::KeyEvent& e, const ui::HardwareKeyboard& kb);

class TerminalPanel final : public ui::StatefulView {
 public:
  using Args = TerminalPanelArgs;
  explicit TerminalPanel(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

  static constexpr const char* kClipboardReadFailed = "Could not read the clipboard. Try Paste again.";
  // The largest clipboard image that is uploaded (8 MiB); larger ones send Ctrl+V.
  static constexpr size_t kMaxImagePaste = 8388608;
  // "The image upload stopped at N%: part of it never reached the machine. Paste again to retry."
  static std::string stalledUploadMessage(const UploadProgress& stalled);
  // The hovered link's tooltip.
  static std::string linkTooltip(const std::string& link) { return "Ctrl-click to open\n" + link; }
  static constexpr const char* kPreparingPreview = "Preparing preview\xE2\x80\xA6";

 private:
  Args a_;
};

}  // namespace corvane
