// The picture that follows the pointer while a pane is dragged by its
// header: the pane's size, its header, and the session's name in the middle,
// see-through.
//
//   make<PaneGhost>({.sessionName = session.options().name, .size = paneSize, .header = header});
#pragma once

#include <string>

#include "ui/widgets/framework.h"

namespace corvane {

class PaneGhost final : public ui::StatelessView {
 public:
  struct Args {
    std::string sessionName;
    ui::Size size{};
    ui::ViewPtr header{};
    ui::Key key{"pane-ghost"};
  };
  static constexpr double kOpacity = 0.75;

  explicit PaneGhost(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
