#include "ui/services/keyboard.h"

namespace corvane::ui {

void HardwareKeyboard::handleKeyEvent(const KeyEvent& e) {
  if (e.kind == KeyEventKind::up) {
    pressed_.erase(e.logical);
  } else {
    pressed_.insert(e.logical);
  }
}

}  // namespace corvane::ui
