// The terminal-style prompt dialogs' frame and keys: showTerminalPrompt
// shows a view as an application dialog under the keymap; a
// TerminalPromptKeys around its content turns the picker commands (or, with
// no keymap, Enter and Escape) into the prompt's accept, cancel and
// browse actions. The terminal owns these; this is the least of them until
// its prompts exist.
//
//   showTerminalPrompt(ctx, [](BuildContext&) { return make<TerminalPromptKeys>({.onCancel = close, .child = body});
//   });
#pragma once

#include <any>
#include <functional>

#include "app/shortcuts/app_keymap.h"
#include "ui/foundation/future.h"
#include "ui/painting/geometry.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/scroll_position.h"
#include "ui/widgets/framework.h"

namespace corvane {

// The keymap is the one given, else the one published above `context`.
Future<std::any> showTerminalPrompt(ui::BuildContext& context, std::function<ui::ViewPtr(ui::BuildContext&)> builder,
                                    AppKeymap* keymap = nullptr);

// Activates the control with primary focus, if any.
void activatePromptControl();

// The key text a prompt shows for a picker command: the first binding the
// user made, else (for picker.refresh, off macOS) the first single Ctrl
// stroke, else the first binding; "click" without one; `fallback` without
// a keymap in scope ("esc", "enter").
std::string terminalPromptHint(ui::BuildContext& context, const std::string& command, const std::string& fallback);
std::string terminalPromptHintIn(const AppKeymap* keymap, const std::string& command, const std::string& fallback,
                                 bool macOs = false);

// The prompt around `context` is the top-most route (or in none).
bool promptIsTopMost(ui::BuildContext& context);
// Closes the prompt around `context` with `result`.
void closePrompt(ui::BuildContext& context, std::any result = {});
// Moves a prompt's body by 0.8 of its visible height, up (-1) or down (+1).
void pagePromptBody(ui::ScrollController& scroll, int direction);

// Speaks a prompt's status and error texts, each once until it changes.
class BoxAnnouncer {
 public:
  // Announces `message` unless it was the last one; none resets.
  void row(const std::optional<std::string>& message);
  // Where the announcements go; the view binding's without one.
  std::function<void(const std::string&)> speak{};

 private:
  std::optional<std::string> last_;
};

class TerminalPromptKeys final : public ui::StatefulView {
 public:
  struct Args {
    std::function<void()> onAccept{};  // none: activatePromptControl
    std::function<void()> onCancel{};
    std::function<void()> onNext{}, onPrevious{};
    std::function<void()> onAddHere{};  // none: accept
    std::function<void()> onPageUp{}, onPageDown{};
    std::function<void()> onRefresh{};
    ui::FocusNode* field = nullptr;  // the text field on which Enter accepts
    // True while an input method composes in the prompt's field: Enter and
    // Escape then go to the input method.
    std::function<bool()> isComposing{};
    ui::ViewPtr child{};
    ui::Key key{};
  };
  explicit TerminalPromptKeys(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
