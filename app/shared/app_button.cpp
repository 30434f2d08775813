#include "app/shared/app_button.h"

#include "app/shared/app_pressable.h"
#include "app/shared/app_theme.h"

namespace corvane {
using namespace ui;

ViewPtr AppButton::build(BuildContext& context) const {
  AppTheme::watch(context);
  AppThemeData theme = buildAppTheme(AppTheme::brightness().value());
  AppButtonStyle s = a_.kind == AppButtonKind::filled || a_.kind == AppButtonKind::danger ? theme.filledButton
                     : a_.kind == AppButtonKind::outlined                                 ? theme.outlinedButton
                                                                                          : theme.textButton;
  if (a_.kind == AppButtonKind::danger) {
    s.background = AppPalette::dangerFill();
    s.foreground = Color(0xFFFFFFFF);
  }
  const std::string label = a_.label;
  const AppButtonKind kind = a_.kind;
  return make<AppPressable>(
      {.builder = [s, label, kind](const PressStates& st) -> ViewPtr {
         BoxDecoration d;
         Color fill = st.enabled ? s.background : s.disabledBackground;
         // The text button shows its wash only under the pointer or focus.
         if (kind == AppButtonKind::text && st.enabled && !st.hovered && !st.focused) fill = kTransparent;
         if (st.pressed && s.pressOverlay) fill = Color::alphaBlend(*s.pressOverlay, fill);
         d.color = fill;
         if (kind == AppButtonKind::outlined) {
           d.shape = BoxShape::stadium;
           d.border = Border::all(s.rim({.disabled = !st.enabled, .focused = st.focused}));
         } else {
           d.borderRadius = BorderRadius::circular(10);
           if (st.focused) d.border = Border::all({kAccentBlue, 1.5});
         }
         ViewPtr body = make<DecoratedBox>(
             {.decoration = d,
              .child = make<Padding>(
                  {.padding = s.padding,
                   .child = make<Text>(
                       {.data = label,
                        .style = s.textStyle.merge({.color = st.enabled ? s.foreground : s.disabledForeground}),
                        .maxLines = 1})})});
         return make<ConstrainedBox>({.constraints = {.minHeight = s.minHeight}, .child = body});
       },
       .onPressed = a_.onPressed,
       .focusNode = a_.focusNode,
       .label = a_.label});
}

}  // namespace corvane
