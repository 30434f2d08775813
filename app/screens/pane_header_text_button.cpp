#include "app/screens/pane_header_text_button.h"

#include <algorithm>
#include <cmath>

#include "app/screens/workspace_bar_control.h"
#include "app/shared/app_theme.h"
#include "app/shared/text_measure.h"
#include "app/shared/workspace_bar_style.h"
#include "app/terminal/pane/terminal_theme.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {

PaneHeaderTextFit paneHeaderTextFit(double available, double measured, const std::string& label,
                                    const std::optional<std::string>& fullLabel, const std::optional<std::string>& hint) {
  const double pad = std::min(available / 2, 8.0);
  const double room = std::max(available - 2 * pad, 0.0);
  PaneHeaderTextFit fit{.width = std::min(measured, room) + 2 * pad, .padding = pad};
  std::string lines;
  if (measured > room || (fullLabel && *fullLabel != label)) lines = fullLabel.value_or(label);
  if (hint && !hint->empty()) lines += (lines.empty() ? "" : "\n") + *hint;
  if (!lines.empty()) fit.tooltip = std::move(lines);
  return fit;
}

double paneHeaderTextOpacity(bool enabled, bool active, bool highContrast) {
  if (!enabled) return highContrast ? 0.45 : 0.28;
  if (active) return 1;
  return highContrast ? 0.85 : 0.75;
}

ui::ViewPtr PaneHeaderTextButton::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  const Args a = a_;
  const ui::TextStyle style = workspaceBarTextStyle();
  const double measured = singleLineWidth(a.label, style, ui::MediaScope::textScaleOf(context));
  const double height = workspaceBarControlHeight(context);
  const bool highContrast = ui::MediaScope::of(context).highContrast;
  const ui::Color ink = terminalThemeFor(AppTheme::surfacePalette(), terminalThemeStore().value()).foreground;
  return ui::make<ui::LayoutBuilder>({.builder = [=](ui::BuildContext&, const ui::BoxConstraints& c) -> ui::ViewPtr {
    const PaneHeaderTextFit fit = paneHeaderTextFit(c.maxWidth, measured, a.label, a.fullLabel, a.hint);
    const bool enabled = a.onPressed != nullptr;
    return ui::make<ui::SizedBox>(
        {.width = fit.width,
         .height = height,
         .child = ui::make<WorkspaceBarControl>(
             {.label = a.semanticLabel,
              .tooltip = fit.tooltip,
              .builder =
                  [=](ui::BuildContext&, bool active) {
                    return ui::make<ui::Padding>({.padding = ui::EdgeInsets::symmetric(fit.padding, 0),
                                                  .child = ui::make<ui::Center>({.child = ui::make<ui::Text>(
                                                     {.data = a.label,
                                                      .style = style.merge({.color = ink.withOpacity(
                                                                                paneHeaderTextOpacity(enabled, active, highContrast))}),
                                                      .overflow = ui::TextOverflow::ellipsis,
                                                      .maxLines = 1,
                                                      .key = ui::Key("pane-header-text")})})});
                  },
              .onPressed = a.onPressed})});
  }});
}

}  // namespace corvane
