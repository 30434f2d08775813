#include "app/terminal/pane/terminal_text_action.h"

#include "app/shared/app_pressable.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {

TerminalTextAction::Look TerminalTextAction::lookFor(bool dark, bool enabled) {
  const ui::Color fg = dark ? ui::Color(0xFFFFFFFF) : AppPalette::textPrimary();
  return {.foreground = enabled ? fg : fg.withOpacity(0.38),
          .background = dark ? ui::Color(0xCC303030) : fg.withOpacity(0.07),
          .outline = fg.withOpacity(0.14)};
}

ui::ViewPtr TerminalTextAction::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  const Look look = lookFor(a_.dark, static_cast<bool>(a_.onPressed));
  const ui::EdgeInsets pad{a_.extraPadding.left + 12, a_.extraPadding.top + 6, a_.extraPadding.right + 12,
                           a_.extraPadding.bottom + 6};
  const std::string label = a_.label;
  return ui::make<AppPressable>(
      {.builder = [look, pad, label](const PressStates&) -> ui::ViewPtr {
         return ui::make<ui::ConstrainedBox>(
             {.constraints = {.minHeight = kMinHeight},
              .child = ui::make<ui::DecoratedBox>(
                  {.decoration = {.color = look.background,
                                  .border = ui::Border::all({look.outline, 1}),
                                  .shape = ui::BoxShape::stadium},
                   .child = ui::make<ui::Padding>(
                       {.padding = pad,
                        .child = ui::make<ui::Center>(
                            {.widthFactor = 1.0,
                             .heightFactor = 1.0,
                             .child = ui::make<ui::Text>({.data = label,
                                                          .style = AppType::sans(13, 400, {.color = look.foreground}),
                                                          .maxLines = 1})})})})});
       },
       .onPressed = a_.onPressed,
       .focusNode = a_.focusNode,
       .label = a_.label});
}

}  // namespace corvane
