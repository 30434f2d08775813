// A low-emphasis text link: the secondary text colour, the primary one
// while hovered or focused, underlined while focused; one line with an
// ellipsis. Without an action it is a disabled button.
//
//   make<QuietLink>({.label = "Use another account", .onPressed = switchAccount})
#pragma once

#include <functional>
#include <string>

#include "ui/widgets/framework.h"

namespace corvane {

class QuietLink final : public ui::StatelessView {
 public:
  struct Args {
    std::string label;
    std::function<void()> onPressed{};  // none: disabled
    ui::Key key{};
  };
  explicit QuietLink(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
