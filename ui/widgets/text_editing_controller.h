// The controller of an edited text, the input method it talks to and the
// clipboard. User edits (keys, input-method commits) pass the input
// formatters; programmatic writes do not. While the input method composes,
// editing keys are left to it and programmatic writes wait until the
// composition is committed.
//
//   TextEditingController c;
//   c.handleKey(event, keyboard);        // the standard editing keys
//   c.setComposingText("ni", 2); c.commitText("你");
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "ui/foundation/controller.h"
#include "ui/painting/geometry.h"
#include "ui/text/text_editing_value.h"
#include "ui/widgets/focus_manager.h"

namespace corvane::ui {

using TextInputFormatter = std::function<TextEditingValue(const TextEditingValue& old, const TextEditingValue& next)>;

// Refuses edits that would make the text longer than `maxGraphemes` clusters.
TextInputFormatter lengthLimitingFormatter(int maxGraphemes);

class ClipboardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system clipboard; either call may fail with ClipboardError.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual Future<std::optional<std::string>> getText() = 0;
  virtual Future<void> setText(std::string text) = 0;
};

class TextEditingController : public Controller {
 public:
  explicit TextEditingController(std::string text = {});
  const TextEditingValue& value() const { return value_; }
  const std::string& text() const { return value_.text; }
  const TextSelection& selection() const { return value_.selection; }
  // A programmatic write (no formatters); held back while composing.
  void setValue(TextEditingValue v);
  // Replaces the text and puts the caret at its end.
  void setText(std::string text);
  void clear() { setText({}); }
  bool isComposing() const { return value_.composing.isValid(); }
  // Whether the latest change came from the user (keys, the input method,
  // the clipboard) rather than from a programmatic write.
  bool changedByUser() const { return changedByUser_; }

  std::vector<TextInputFormatter> formatters;
  // Set by the field that edits this controller (its length limit and its
  // own formatters); they run after `formatters`.
  std::vector<TextInputFormatter> fieldFormatters;

  // The input method's preedit: replaces the composing range (or the
  // selection), caret `cursor` units into it.
  void setComposingText(const std::string& preedit, int cursor);
  // Replaces the composing range (or the selection) and ends composing.
  void commitText(const std::string& text);

  // The standard editing keys: arrows (with Control by word, with Shift
  // extending), Home/End, Backspace/Delete (with Control by word), Control+A.
  // Ignored while composing or when the key means nothing here.
  KeyEventResult handleKey(const KeyEvent& e, const HardwareKeyboard& kb);

  // Copy keeps the text; cut removes the selection only once the clipboard
  // took it; paste replaces the selection. Failures are passed on and
  // leave the text as it was.
  Future<void> copy(Clipboard& clipboard);
  Future<void> cut(Clipboard& clipboard);
  Future<void> paste(Clipboard& clipboard);

 private:
  void userEdit(TextEditingValue next);
  TextEditingValue format(const TextEditingValue& old, TextEditingValue next) const;
  void apply(TextEditingValue v, bool byUser);
  TextEditingValue value_;
  bool changedByUser_ = false;
  std::optional<TextEditingValue> pending_;
};

// What an input method needs of the focused editable text.
class TextInputClient {
 public:
  virtual ~TextInputClient() = default;
  virtual void setComposingText(const std::string& preedit, int cursor) = 0;
  virtual void commitText(const std::string& text) = 0;
  // The Enter key reached the input method: a line break in a multi-line
  // client, a submit in a single-line one.
  virtual void performAction() = 0;
};

// The platform's input method, as the editable text drives it.
class InputMethodService {
 public:
  virtual ~InputMethodService() = default;
  // The client that receives preedits and commits (null: none).
  virtual void setClient(TextInputClient* client) = 0;
  // Where the caret is, in window coordinates, for the candidate window.
  virtual void setCaretRect(const Rect& rect) = 0;
  // The client ended the composition itself (a press moved the caret): the
  // input method drops its preedit.
  virtual void resetComposition() = 0;
};

}  // namespace corvane::ui
