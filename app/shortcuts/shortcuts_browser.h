// The searchable overview of every key binding in force: lessons with keys,
// grouped in sections, each with its key caps. A row practises its
// shortcut; with a keymap store the browser also edits one binding in
// place (the recorder), resets all bindings and opens the keymap file.
//
//   make<ShortcutsBrowser>({.onClose = close, .autofocus = true})   // the sheet
//   make<ShortcutsBrowser>({})                                      // settings
//
// It reads the keymap published above it, else a store-less keymap of its
// own (read-only then).
#pragma once

#include <functional>

#include "app/shortcuts/open_keyboard_config.h"
#include "ui/widgets/framework.h"

namespace corvane {

class ShortcutsBrowser final : public ui::StatefulView {
 public:
  struct Args {
    std::function<void()> onClose{};  // given: a close button and "Esc Close"
    bool autofocus = false;
    KeymapFileOpener openFile{};  // none: the desktop's opener
    ui::Key key{};
  };
  explicit ShortcutsBrowser(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
