#include "ui/widgets/in_process_input_method.h"

namespace corvane::ui {

InProcessInputMethod::InProcessInputMethod(FocusManager& focus) : focus_(focus) {
  handler_ = focus_.addLateKeyEventHandler([this](const KeyEvent& e) { return handleKey(e); });
}

InProcessInputMethod::~InProcessInputMethod() { focus_.removeLateKeyEventHandler(handler_); }

void InProcessInputMethod::setClient(TextInputClient* client) {
  if (client == client_) return;
  // A composition ends with the client's turn; the client keeps what it showed.
  client_ = client;
  resetComposition();
}

void InProcessInputMethod::resetComposition() {
  composing_ = false;
  preedit_.clear();
}

void InProcessInputMethod::compose(const std::string& preedit, int cursor) {
  if (!client_) return;
  preedit_ = preedit;
  composing_ = !preedit.empty();
  client_->setComposingText(preedit, cursor);
}

void InProcessInputMethod::commit(const std::string& text) {
  if (!client_) return;
  composing_ = false;
  preedit_.clear();
  client_->commitText(text);
}

KeyEventResult InProcessInputMethod::handleKey(const KeyEvent& e) {
  if (!client_) return KeyEventResult::ignored;
  if (composing_) {
    kept_.push_back(e);
    return KeyEventResult::handled;
  }
  if (e.kind == KeyEventKind::up) return KeyEventResult::ignored;
  const HardwareKeyboard& kb = focus_.keyboard();
  if (kb.isControlPressed() || kb.isMetaPressed() || kb.isAltPressed()) return KeyEventResult::ignored;
  if (e.logical == LogicalKey::enter()) {
    client_->performAction();
    return KeyEventResult::handled;
  }
  if (!e.character || e.character->empty()) return KeyEventResult::ignored;
  auto first = static_cast<unsigned char>(e.character->front());
  if (first < 0x20 || first == 0x7F) return KeyEventResult::ignored;
  client_->commitText(*e.character);
  return KeyEventResult::handled;
}

Future<std::optional<std::string>> MemoryClipboard::getText() { return Future<std::optional<std::string>>::ready(text_); }

Future<void> MemoryClipboard::setText(std::string text) {
  text_ = std::move(text);
  Completer<void> done;
  done.complete();
  return done.future();
}

}  // namespace corvane::ui
