// The fitting row at the end of a pane header: project details, the agent
// control and the model picker, each held to its share of the width.
//
//   make<PaneHeaderActions>({.primary = details, .modelPicker = picker, .agentControl = control});
#pragma once

#include <optional>

#include "ui/widgets/framework.h"

namespace corvane {

struct PaneHeaderActionLimits {
  double control = 0;            // the agent control's widest
  std::optional<double> picker;  // the model picker's widest; none: what is left
};
// For the row's width (infinite or not a number: unbounded).
PaneHeaderActionLimits paneHeaderActionLimits(double width, bool details, bool picker);

class PaneHeaderActions final : public ui::StatelessView {
 public:
  struct Args {
    ui::ViewPtr primary{}, secondary{};  // details
    ui::ViewPtr modelPicker{}, agentControl{};
    ui::Key key{"pane-header-actions"};
  };
  explicit PaneHeaderActions(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
