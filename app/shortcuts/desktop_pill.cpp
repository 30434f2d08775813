#include "app/shortcuts/desktop_pill.h"

#include "app/shared/app_pressable.h"
#include "app/shared/app_surface.h"
#include "app/shared/app_theme.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {
using namespace ui;

ViewPtr DesktopPill::build(BuildContext& context) const {
  AppTheme::watch(context);
  const Args a = a_;
  return make<AppPressable>(
      {.builder = [a](const PressStates& s) -> ViewPtr {
         Color ink = !s.enabled   ? AppPalette::textFaint()
                     : a.danger   ? AppColors::danger()
                     : a.selected ? kAccentBlue
                                  : AppPalette::textPrimary();
         BoxDecoration d;
         d.shape = BoxShape::stadium;
         Color fill = a.selected ? AppSurface::accentWash() : AppSurface::recess();
         if (s.enabled && (s.hovered || s.pressed))
           fill = a.selected ? AppSurface::accentWashHover() : AppSurface::recessHover();
         d.color = fill;
         d.border = Border::all({s.focused ? kAccentBlue : AppGlass::hair(), s.focused ? 1.5 : 1});
         std::vector<ViewPtr> row;
         if (a.icon) {
           row.push_back(make<AppIcon>({.glyph = *a.icon, .size = 14, .color = ink}));
           row.push_back(make<SizedBox>({.width = 6}));
         }
         row.push_back(make<Text>({.data = a.label, .style = AppType::label({.color = ink}), .maxLines = 1}));
         return make<ConstrainedBox>(
             {.constraints = {.minHeight = 28},
              .child = make<DecoratedBox>(
                  {.decoration = d,
                   .child =
                       make<Padding>({.padding = EdgeInsets::symmetric(12, 5),
                                      .child = make<Row>({.mainAxisSize = MainAxisSize::min, .children = row})})})});
       },
       .onPressed = a_.onPressed,
       .focusNode = a_.focusNode,
       .label = a_.label,
       .selected = a_.selected,
       .tooltip = a_.tooltip});
}

}  // namespace corvane
