#include "app/terminal/pane/terminal_link_mode_mark.h"

#include "app/shared/app_theme.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/overlay.h"

namespace corvane {

TerminalLinkModeLook terminalLinkModeLook(const std::string& mode) {
  if (mode == "p2p") return {AppGlyph::link, AppPalette::online(), "P2P \u00B7 Direct peer connection"};
  if (mode == "turn") return {AppGlyph::cloud, AppPalette::warn(), "TURN \u00B7 Via Cloudflare relay"};
  return {AppGlyph::swapHoriz, AppPalette::textSecondary(), "WS \u00B7 Via Corvane WebSocket relay"};
}

ui::ViewPtr TerminalLinkModeMark::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  const TerminalLinkModeLook look = terminalLinkModeLook(a_.mode);
  ui::SemanticsProperties semantics;
  semantics.label = look.label;
  return ui::make<ui::Tooltip>(ui::Tooltip::Args{
      .message = look.label,
      .excludeFromSemantics = true,
      .child = ui::make<ui::Semantics>(
          {.properties = std::move(semantics),
           .child = ui::make<AppIcon>({.glyph = look.glyph, .size = 14, .color = look.color})}),
  });
}

}  // namespace corvane
