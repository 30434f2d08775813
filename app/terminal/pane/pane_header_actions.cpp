#include "app/terminal/pane/pane_header_actions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/widgets/basic.h"

namespace corvane {

PaneHeaderActionLimits paneHeaderActionLimits(double width, bool details, bool picker) {
  if (!std::isfinite(width))
    return {.control = 140, .picker = details && picker ? std::optional<double>(232) : std::nullopt};
  PaneHeaderActionLimits out;
  out.control = std::min(details ? 0.3 * width : std::max(width - (picker ? 56 : 0), 0.0), 140.0);
  if (details && picker) out.picker = 0.4 * width;
  return out;
}

ui::ViewPtr PaneHeaderActions::build(ui::BuildContext&) const {
  const Args a = a_;
  return ui::make<ui::LayoutBuilder>({.builder = [a](ui::BuildContext&, const ui::BoxConstraints& c) -> ui::ViewPtr {
    const bool details = a.primary || a.secondary;
    const PaneHeaderActionLimits limits = paneHeaderActionLimits(c.maxWidth, details, a.modelPicker != nullptr);
    std::vector<ui::ViewPtr> row;
    if (details) {
      std::vector<ui::ViewPtr> d;
      if (a.primary) d.push_back(ui::make<ui::Flexible>({.child = a.primary}));
      if (a.primary && a.secondary) d.push_back(ui::make<ui::SizedBox>({.width = 8.0}));
      if (a.secondary) d.push_back(ui::make<ui::Flexible>({.child = a.secondary}));
      row.push_back(ui::make<ui::Flexible>({.child = ui::make<ui::Row>({.mainAxisSize = ui::MainAxisSize::min,
                                                                        .children = std::move(d),
                                                                        .key = ui::Key("pane-header-details")})}));
    }
    if (a.agentControl) {
      row.push_back(ui::make<ui::ConstrainedBox>(
          {.constraints = {0, limits.control, 0, ui::kInfinity}, .child = a.agentControl}));
    }
    if (a.modelPicker) {
      if (details) row.push_back(ui::make<ui::SizedBox>({.width = 8.0}));
      if (limits.picker) {
        row.push_back(ui::make<ui::ConstrainedBox>(
            {.constraints = {0, *limits.picker, 0, ui::kInfinity}, .child = a.modelPicker}));
      } else if (std::isfinite(c.maxWidth)) {
        row.push_back(ui::make<ui::Flexible>({.child = a.modelPicker}));
      } else {
        row.push_back(a.modelPicker);
      }
    }
    return ui::make<ui::Row>({.mainAxisSize = ui::MainAxisSize::min, .children = std::move(row)});
  }});
}

}  // namespace corvane
