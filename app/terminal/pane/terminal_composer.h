// The message box under an agent's terminal: text written there goes to
// the agent as a message through the pane's session, not as keystrokes.
// Enter sends; Shift+Enter and Alt+Enter break the line; Ctrl+W and Ctrl+U
// delete back to the word or line start; Ctrl+V pastes text, or hands a
// clipboard without text to the pane.
//
//   make<TerminalComposer>({.session = &s, .focusNode = &composerFocus, .enabled = true});
//   make<ComposerGrip>({.shown = true, .onToggle = toggle});
#pragma once

#include <functional>
#include <string>

#include "app/terminal/terminal_session.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/framework.h"

namespace corvane {

class TerminalComposer final : public ui::StatefulView {
 public:
  struct Args {
    TerminalSession* session = nullptr;
    ui::FocusNode* focusNode = nullptr;  // the pane's
    bool enabled = true;
    std::string initialText{};
    std::function<void()> onSent{};
    std::function<Future<void>()> onPanePaste{};  // clipboards without text
    ui::Key key{"terminal-composer"};
  };
  static constexpr const char* kClipboardReadFailed = "Could not read the clipboard. Try Paste again.";
  explicit TerminalComposer(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

class ComposerGrip final : public ui::StatelessView {
 public:
  static constexpr double kHeight = 16;
  struct Args {
    bool shown = false;
    std::function<void()> onToggle{};
    ui::Key key{"composer-grip"};
  };
  explicit ComposerGrip(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;
  static std::string tooltip(bool shown) { return shown ? "Hide the send box" : "Show the send box"; }

 private:
  Args a_;
};

}  // namespace corvane
