// The pill-shaped text button of terminal-styled prompts and strips: a quiet
// wash with a thin outline, white on a dark wash in the dark look. Without
// an action it shows disabled.
//
//   make<TerminalTextAction>({.label = "Cancel", .onPressed = close});
#pragma once

#include <functional>
#include <string>

#include "ui/painting/geometry.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/framework.h"

namespace corvane {

class TerminalTextAction final : public ui::StatelessView {
 public:
  struct Args {
    std::string label;
    std::function<void()> onPressed{};
    ui::FocusNode* focusNode = nullptr;
    bool dark = false;
    ui::EdgeInsets extraPadding{};
    ui::Key key{};
  };
  static constexpr double kMinHeight = 32;

  explicit TerminalTextAction(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ui::ViewPtr build(ui::BuildContext& context) const override;

  struct Look {
    ui::Color foreground, background, outline;
  };
  // The colours for a look, enabled or not, in the current theme.
  static Look lookFor(bool dark, bool enabled);

 private:
  Args a_;
};

}  // namespace corvane
