// The copy and paste actions of a terminal focus node, for the Edit menu:
// placed right above the emulator view's focus, looked up on demand.
//
//   if (const TerminalEditActions* t = TerminalEditActions::forFocus(focusManager.primaryFocus()))
//     t->copy();   // Cut does nothing for a terminal
#pragma once

#include <functional>

#include "ui/widgets/focus_manager.h"
#include "ui/widgets/framework.h"

namespace corvane {

class TerminalEditActions final : public ui::InheritedView {
 public:
  struct Args {
    ui::FocusNode* focusNode = nullptr;
    std::function<void()> copy{}, paste{};
    ui::ViewPtr child{};
    ui::Key key{};
  };
  explicit TerminalEditActions(Args a) : InheritedView(a.child, a.key), a_(std::move(a)) {}
  ui::FocusNode* focusNode() const { return a_.focusNode; }
  void copy() const {
    if (a_.copy) a_.copy();
  }
  void paste() const {
    if (a_.paste) a_.paste();
  }
  // Readers look the actions up when they need them: no rebuilds.
  bool updateShouldNotify(const InheritedView&) const override { return false; }
  // The actions of the terminal whose focus node is `node`; none for any
  // other node (a text field, say) or a node without a mounted view.
  static const TerminalEditActions* forFocus(ui::FocusNode* node) {
    if (!node || !node->context() || !node->context()->mounted()) return nullptr;
    const TerminalEditActions* found = node->context()->read<TerminalEditActions>();
    return found && found->a_.focusNode == node ? found : nullptr;
  }

 private:
  Args a_;
};

}  // namespace corvane
