#include "ui/widgets/text_editing_controller.h"

namespace corvane::ui {

TextInputFormatter lengthLimitingFormatter(int maxGraphemes) {
  return [maxGraphemes](const TextEditingValue& old, const TextEditingValue& next) {
    if (graphemeCount(next.text) <= maxGraphemes || graphemeCount(next.text) <= graphemeCount(old.text)) return next;
    return old;
  };
}

TextEditingController::TextEditingController(std::string text) {
  value_.text = std::move(text);
  value_.selection = TextSelection::collapsed(value_.length());
}

void TextEditingController::apply(TextEditingValue v, bool byUser) {
  v = v.normalized();
  if (v == value_) return;
  value_ = std::move(v);
  changedByUser_ = byUser;
  notifyListeners();
}

void TextEditingController::setValue(TextEditingValue v) {
  if (isComposing()) {
    pending_ = std::move(v);
    return;
  }
  apply(std::move(v), false);
}

void TextEditingController::setText(std::string text) {
  TextEditingValue v{std::move(text)};
  v.selection = TextSelection::collapsed(v.length());
  setValue(std::move(v));
}

TextEditingValue TextEditingController::format(const TextEditingValue& old, TextEditingValue next) const {
  for (const auto& f : formatters) next = f(old, next);
  for (const auto& f : fieldFormatters) next = f(old, next);
  return next;
}

void TextEditingController::userEdit(TextEditingValue next) { apply(format(value_, std::move(next)), true); }

void TextEditingController::setComposingText(const std::string& preedit, int cursor) {
  TextEditingValue v = value_.normalized();
  if (v.composing.isValid()) v.selection = {v.composing.start, v.composing.end};
  int start = v.selection.isValid() ? v.selection.start() : v.length();
  TextEditingValue next = v.replaceSelection(preedit);
  int len = next.selection.extentOffset - start;
  if (len > 0) next.composing = {start, start + len};
  next.selection = TextSelection::collapsed(start + std::clamp(cursor, 0, len));
  // A preedit is not final: formatters see the commit.
  apply(std::move(next), true);
}

void TextEditingController::commitText(const std::string& text) {
  TextEditingValue v = value_.normalized();
  TextEditingValue before = v;
  if (v.composing.isValid()) {
    // Formatters judge the commit against the text without the preedit.
    before = v;
    before.selection = {v.composing.start, v.composing.end};
    before = before.replaceSelection("");
    v.selection = {v.composing.start, v.composing.end};
  }
  TextEditingValue next = format(before, v.replaceSelection(text));
  next.composing = {};
  apply(std::move(next), true);
  if (pending_) {
    auto p = std::move(*pending_);
    pending_.reset();
    apply(std::move(p), false);
  }
}

KeyEventResult TextEditingController::handleKey(const KeyEvent& e, const HardwareKeyboard& kb) {
  if (isComposing()) return KeyEventResult::ignored;  // the input method's
  if (e.kind == KeyEventKind::up) return KeyEventResult::ignored;
  bool word = kb.isControlPressed(), extend = kb.isShiftPressed();
  const LogicalKey k = e.logical;
  std::optional<TextEditingValue> next;
  if (k == LogicalKey::arrowLeft() || k == LogicalKey::arrowRight()) {
    next = value_.moveCaret(k == LogicalKey::arrowLeft() ? -1 : 1, {.word = word, .extend = extend});
  } else if (k == LogicalKey::home() || k == LogicalKey::end()) {
    next = value_.moveCaret(k == LogicalKey::home() ? -1 : 1, {.line = true, .extend = extend});
  } else if (k == LogicalKey::backspace()) {
    next = value_.deleteBackward(word);
  } else if (k == LogicalKey::deleteKey()) {
    next = value_.deleteForward(word);
  } else if (k == LogicalKey::character('a') && word) {
    next = value_.selectAll();
  }
  if (!next) return KeyEventResult::ignored;
  bool textChanged = next->text != value_.text;
  if (textChanged) userEdit(std::move(*next));
  else apply(std::move(*next), true);
  return KeyEventResult::handled;
}

Future<void> TextEditingController::copy(Clipboard& clipboard) {
  std::string s = value_.selectedText();
  if (s.empty()) co_return;
  Future<void> written = clipboard.setText(std::move(s));
  co_await written;
}

Future<void> TextEditingController::cut(Clipboard& clipboard) {
  TextEditingValue at = value_;
  std::string s = at.selectedText();
  if (s.empty()) co_return;
  Future<void> written = clipboard.setText(s);
  co_await guard(std::move(written));
  // Only once the clipboard holds it, and only if nothing changed meanwhile.
  if (value_ == at) userEdit(value_.deleteBackward());
}

Future<void> TextEditingController::paste(Clipboard& clipboard) {
  Future<std::optional<std::string>> read = clipboard.getText();
  std::optional<std::string> s = co_await guard(std::move(read));
  if (!s || s->empty()) co_return;
  userEdit(value_.replaceSelection(*s));
}

}  // namespace corvane::ui
