// The view that turns key events into commands for a screen. It sees every
// key before the focused view (an early key handler of the focus manager),
// follows chords with a KeymapDispatch, and runs the handler of the focused
// region, else the screen's.
//
//   auto table = std::make_shared<const KeymapCommands>(KeymapCommands{{"pane.zoom", [&] { zoom(); }}});
//   make<KeymapHost>({.keymap = &keymap, .commands = table,
//                     .enabled = [&] { return !modalOpen; },
//                     .onPending = [&](const std::string& t) { setPending(t); },
//                     .child = workspace});
//
// The innermost host owns the keys of its subtree; a host that runs
// nothing (no commands, enabled false) keeps the outer host quiet.
#pragma once

#include <memory>

#include "app/shortcuts/keymap_scope.h"
#include "ui/widgets/framework.h"

namespace corvane {

class KeymapHost final : public ui::StatefulView {
 public:
  struct Args {
    AppKeymap* keymap = nullptr;
    // Shared, so a screen builds its table once and not on every build.
    std::shared_ptr<const KeymapCommands> commands{};
    std::function<bool()> enabled{};  // none: always
    std::function<bool(const std::string&)> canExecute{};
    std::function<void(const std::string&)> onPending{};
    ui::ViewPtr child{};
  };
  explicit KeymapHost(Args a) : a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
