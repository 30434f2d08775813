#include "app/shortcuts/readline_keys.h"

#include "ui/text/paragraph.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/text_editing_controller.h"

namespace corvane {
namespace {

bool readlineSeparator(char16_t c) { return c == u'/' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

}  // namespace

std::optional<ReadlineKey> readlineKeyFor(char32_t letter) {
  switch (letter) {
    case U'w': return ReadlineKey::killWord;
    case U'u': return ReadlineKey::killLine;
    case U'h': return ReadlineKey::deleteBack;
    case U'd': return ReadlineKey::deleteForward;
    case U'y': return ReadlineKey::yank;
    default: return std::nullopt;
  }
}

std::optional<ui::TextEditingValue> ReadlineEditor::edit(const ui::TextEditingValue& value, int start, int end,
                                                         const std::string& insert, bool kill) {
  if (value.composing.isValid() && !value.composing.isCollapsed()) return std::nullopt;
  const std::u16string text = ui::toUtf16(value.text);
  if (start < 0 || end > int(text.size()) || end < start || (start == end && insert.empty())) return std::nullopt;
  if (kill) killBuffer_ = ui::toUtf8(std::u16string_view(text).substr(size_t(start), size_t(end - start)));
  const std::u16string inserted = ui::toUtf16(insert);
  std::u16string next = text.substr(0, size_t(start)) + inserted + text.substr(size_t(end));
  return ui::TextEditingValue{.text = ui::toUtf8(next),
                              .selection = ui::TextSelection::collapsed(start + int(inserted.size()))};
}

std::optional<ui::TextEditingValue> ReadlineEditor::apply(ReadlineKey key, const ui::TextEditingValue& value) {
  const std::u16string text = ui::toUtf16(value.text);
  const int length = int(text.size());
  int start = length, end = length;
  if (value.selection.isValid()) {
    start = value.selection.start();
    end = value.selection.end();
  }
  const bool span = start != end;
  switch (key) {
    case ReadlineKey::killWord: {
      if (span) return edit(value, start, end, {}, true);
      int n = std::min(end, length);
      while (n > 0 && readlineSeparator(text[size_t(n - 1)])) --n;
      while (n > 0 && !readlineSeparator(text[size_t(n - 1)])) --n;
      return edit(value, n, end, {}, true);
    }
    case ReadlineKey::killLine: {
      if (span) return edit(value, start, end, {}, true);
      if (end <= 0) return std::nullopt;
      int n = std::min(end, length);
      while (n > 0 && text[size_t(n - 1)] != u'\n') --n;
      return edit(value, n, end, {}, true);
    }
    case ReadlineKey::deleteBack:
      if (span) return edit(value, start, end);
      if (end <= 0) return std::nullopt;
      return edit(value, ui::previousGraphemeBoundary(value.text, end), end);
    case ReadlineKey::deleteForward:
      if (span) return edit(value, start, end);
      if (end >= length) return std::nullopt;
      return edit(value, end, ui::nextGraphemeBoundary(value.text, end));
    case ReadlineKey::yank:
      if (killBuffer_.empty()) return std::nullopt;
      return edit(value, start, end, killBuffer_);
  }
  return std::nullopt;
}

namespace {

class ReadlineKeysState final : public ui::ViewState<ReadlineKeys> {
 public:
  void initState() override {
    if (ui::FocusManager* fm = ui::FocusManager::instanceOrNull())
      handler_ = fm->addEarlyKeyEventHandler([this](const ui::KeyEvent& e) { return onKey(e); });
  }
  void dispose() override {
    if (ui::FocusManager* fm = ui::FocusManager::instanceOrNull(); fm && handler_) fm->removeEarlyKeyEventHandler(handler_);
  }
  ui::ViewPtr build(ui::BuildContext&) override { return view().args().child; }

 private:
  ui::KeyEventResult onKey(const ui::KeyEvent& e) {
    const ReadlineKeys::Args& a = view().args();
    if (!mounted() || !a.controller || !a.focusNode || !a.focusNode->hasFocus()) return ui::KeyEventResult::ignored;
    if (e.kind == ui::KeyEventKind::up) return ui::KeyEventResult::ignored;
    const ui::HardwareKeyboard& kb = ui::FocusManager::instance().keyboard();
    if (!kb.isControlPressed() || kb.isShiftPressed() || kb.isAltPressed() || kb.isMetaPressed()) {
      return ui::KeyEventResult::ignored;
    }
    std::optional<ReadlineKey> key;
    for (char32_t letter : {U'w', U'u', U'h', U'd', U'y'}) {
      if (e.logical == ui::LogicalKey::character(letter)) key = readlineKeyFor(letter);
    }
    if (!key) return ui::KeyEventResult::ignored;
    if (a.enabled) {
      if (auto next = editor_.apply(*key, a.controller->value())) {
        a.controller->setValue(*next);
        if (a.onChanged) a.onChanged(next->text);
      }
    }
    return ui::KeyEventResult::handled;
  }

  ReadlineEditor editor_;
  int handler_ = 0;
};

}  // namespace

std::unique_ptr<ui::State> ReadlineKeys::createState() const { return std::make_unique<ReadlineKeysState>(); }

}  // namespace corvane
