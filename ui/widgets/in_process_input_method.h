// The input method of the process when no platform backend installs one
// (the view binding owns it; tests drive it). Keys that no view handled type
// their characters into the client and Enter becomes the client's action.
// While a composition is open, from compose() to commit(), the keys are the
// input method's own; changing the client ends it.
//
//   auto& ime = static_cast<InProcessInputMethod&>(binding.inputMethod());
//   ime.compose("ni", 2); ime.commit("你");
#pragma once

#include <string>
#include <vector>

#include "ui/widgets/text_editing_controller.h"

namespace corvane::ui {

class InProcessInputMethod final : public InputMethodService {
 public:
  explicit InProcessInputMethod(FocusManager& focus);
  InProcessInputMethod(const InProcessInputMethod&) = delete;
  InProcessInputMethod& operator=(const InProcessInputMethod&) = delete;
  ~InProcessInputMethod() override;

  void setClient(TextInputClient* client) override;
  void setCaretRect(const Rect& rect) override { caretRect_ = rect; }
  void resetComposition() override;
  TextInputClient* client() const { return client_; }
  const Rect& caretRect() const { return caretRect_; }
  bool composing() const { return composing_; }

  // What the user does in the input method's window; ignored without a client.
  void compose(const std::string& preedit, int cursor);
  void commit(const std::string& text);
  // The key events it kept while composing, oldest first.
  const std::vector<KeyEvent>& keptKeys() const { return kept_; }

 private:
  KeyEventResult handleKey(const KeyEvent& e);
  FocusManager& focus_;
  int handler_ = 0;
  TextInputClient* client_ = nullptr;
  Rect caretRect_{};
  std::string preedit_;
  bool composing_ = false;
  std::vector<KeyEvent> kept_;
};

// A clipboard that keeps its text in this process (no system clipboard yet).
class MemoryClipboard final : public Clipboard {
 public:
  Future<std::optional<std::string>> getText() override;
  Future<void> setText(std::string text) override;

 private:
  std::optional<std::string> text_;
};

}  // namespace corvane::ui
