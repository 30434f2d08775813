// The one-line strip across the top of a terminal while a voice device has a
// selection open: what the device is doing (or why its passage ended) and
// the action that ends the selection.
//
//   make<TerminalPassageHint>({.text = desk.hintText(), .action = desk.hintAction(),
//                              .onAction = [&] { desk.close(); }});
#pragma once

#include <functional>
#include <string>

#include "ui/widgets/framework.h"

namespace corvane {

class TerminalPassageHint final : public ui::StatelessView {
 public:
  struct Args {
    std::string text{};
    std::string action = "Cancel";  // "Hide" for a pinned passage
    std::function<void()> onAction{};
    ui::Key key{"terminal-passage-hint"};
  };
  explicit TerminalPassageHint(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
