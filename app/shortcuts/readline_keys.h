// The readline editing keys for a single text field: Ctrl+W kills the word
// before the caret (slashes end words, so a path loses one part at a time),
// Ctrl+U kills to the line start, Ctrl+H and Ctrl+D delete one character
// back or forward, Ctrl+Y yanks the last kill back in.
//
//   make<ReadlineKeys>({.controller = &text, .focusNode = &focus,
//                       .onChanged = [](const std::string& t) { ... }, .child = field});
//
// Nothing changes while the input method composes, or when disabled.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/text/text_editing_value.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/framework.h"
#include "ui/widgets/text_editing_controller.h"

namespace corvane {

enum class ReadlineKey { killWord, killLine, deleteBack, deleteForward, yank };

// One field's editing with its kill buffer.
class ReadlineEditor {
 public:
  // The new value, or none when the key changes nothing (then no callback is
  // due). A kill replaces the kill buffer.
  std::optional<ui::TextEditingValue> apply(ReadlineKey key, const ui::TextEditingValue& value);
  const std::string& killBuffer() const { return killBuffer_; }

 private:
  std::optional<ui::TextEditingValue> edit(const ui::TextEditingValue& value, int start, int end,
                                           const std::string& insert = {}, bool kill = false);
  std::string killBuffer_;
};

// The key for Ctrl plus `letter` (no Shift, Alt or Meta), if it is one.
std::optional<ReadlineKey> readlineKeyFor(char32_t letter);

class ReadlineKeys final : public ui::StatefulView {
 public:
  struct Args {
    ui::TextEditingController* controller = nullptr;
    // The keys act while this node has focus.
    ui::FocusNode* focusNode = nullptr;
    std::function<void(const std::string& text)> onChanged{};
    bool enabled = true;
    ui::ViewPtr child{};
    ui::Key key{};
  };
  explicit ReadlineKeys(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
