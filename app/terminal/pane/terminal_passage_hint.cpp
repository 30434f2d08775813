#include "app/terminal/pane/terminal_passage_hint.h"

#include "app/shared/app_theme.h"
#include "app/shared/terminal_font.h"
#include "app/shared/text_measure.h"
#include "app/terminal/pane/terminal_text_action.h"
#include "app/terminal/pane/terminal_theme.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {

ui::ViewPtr TerminalPassageHint::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  TerminalFontScope::watch(context);
  const TerminalTheme& theme = terminalScreenThemeFor(AppTheme::surfacePalette(), terminalThemeStore().value());
  const TerminalFont& font = terminalFontSource().font();
  ui::TextStyle style{.color = theme.foreground,
                      .fontFamily = font.family,
                      .fontFamilyFallback = font.fallback,
                      .fontSize = font.size,
                      .height = font.height};
  const double cell = singleLineWidth("M", style, 1);
  return ui::coloredBox(
      theme.background,
      ui::make<ui::Padding>(
          {.padding = ui::EdgeInsets::symmetric(cell, 2),
           .child = ui::make<ui::Row>(
               {.children = {ui::make<ui::Expanded>({.child = ui::make<ui::Text>({.data = a_.text,
                                                                                  .style = style,
                                                                                  .overflow = ui::TextOverflow::ellipsis,
                                                                                  .maxLines = 1,
                                                                                  .key = ui::Key("terminal-passage-hint-text")})}),
                             ui::make<ui::SizedBox>({.width = cell}),
                             ui::make<TerminalTextAction>({.label = a_.action,
                                                           .onPressed = a_.onAction,
                                                           .dark = AppTheme::isDark(),
                                                           .key = ui::Key("terminal-passage-hint-action")})}})}));
}

}  // namespace corvane
