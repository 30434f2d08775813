// Qt's input as the UI layer takes it: key events (logical and physical
// keys, characters, repeat, time stamps), the platform input method (pre-edit
// and commit reach the focused TextInputClient) and the system clipboard.
//
//   binding.setInputMethod(std::make_unique<QtInputMethod>(binding.focusManager()));
//   binding.setClipboard(std::make_unique<QtClipboard>());
#pragma once

#include <QByteArray>
#include <QKeyEvent>
#include <QRectF>

#include <functional>
#include <optional>

#include "ui/services/keyboard.h"
#include "ui/widgets/in_process_input_method.h"

namespace corvane::ui {

// The key event a Qt key press or release stands for; none for the release
// half of an auto-repeat (a repeat is one `repeat` event).
std::optional<KeyEvent> toKeyEvent(const QKeyEvent& e);

// The platform input method: keys that no view handled type their text as
// the in-process method does; the platform's pre-edit and commit arrive
// through compose() and commit(). Qt is told when a client comes or goes
// and where its caret is.
class QtInputMethod final : public InputMethodService {
 public:
  explicit QtInputMethod(FocusManager& focus) : inner_(focus) {}
  void setClient(TextInputClient* client) override;
  void setCaretRect(const Rect& rect) override;
  void resetComposition() override;
  TextInputClient* client() const { return inner_.client(); }
  const Rect& caretRect() const { return inner_.caretRect(); }
  bool composing() const { return inner_.composing(); }
  void compose(const std::string& preedit, int cursor) { inner_.compose(preedit, cursor); }
  void commit(const std::string& text) { inner_.commit(text); }

 private:
  InProcessInputMethod inner_;
};

// The system clipboard: text, and PNG images for the clipboard-image channel.
class QtClipboard final : public Clipboard {
 public:
  Future<std::optional<std::string>> getText() override;
  Future<void> setText(std::string text) override;
  // The clipboard's image as PNG bytes; none when it holds no image.
  std::optional<QByteArray> imagePng() const;
  // Puts the image that `png` holds on the clipboard; false when it is not one.
  bool setImagePng(const QByteArray& png);
};

}  // namespace corvane::ui
