// The one header row of desktop dialogs: a title (a heading for
// accessibility) with an optional subtitle, an optional leading view, action
// views and a close button. The first line of the title and the 32 px
// controls on the right stay centred on each other at any text scale.
//
//   make<DesktopDialogHeader>({.title = "Rate task outcome", .onClose = [&] { close(); }})
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/widgets/framework.h"

namespace corvane {

class DesktopDialogHeader final : public ui::StatelessView {
 public:
  static constexpr double kControlHeight = 32;
  struct Args {
    std::string title;
    std::optional<std::string> subtitle{};
    std::function<void()> onClose{};  // none: no close button
    ui::ViewPtr leading{};
    std::vector<ui::ViewPtr> actions{};
    ui::EdgeInsets padding = ui::EdgeInsets{24, 24, 16, 16};
    ui::Key key{};
  };
  explicit DesktopDialogHeader(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ui::ViewPtr build(ui::BuildContext& context) const override;

  // How far the title and the trailing controls move down, for a title
  // line `titleHeight` high.
  static double titleOffset(double titleHeight, bool hasTrailing);
  static double trailingOffset(double titleHeight);

 private:
  Args a_;
};

}  // namespace corvane
