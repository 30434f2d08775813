// A link inside a line of text: medium weight in the link blue, underlined
// while hovered or focused, a button for screen readers.
//
//   make<InlineLink>({.label = "See your phones", .onTap = openPhones})
#pragma once

#include <functional>
#include <string>

#include "ui/widgets/framework.h"

namespace corvane {

class InlineLink final : public ui::StatelessView {
 public:
  struct Args {
    std::string label;
    std::function<void()> onTap{};
    ui::Key key{};
  };
  explicit InlineLink(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};


}  // namespace corvane
