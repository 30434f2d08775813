#include "app/onboarding/inline_link.h"

#include "app/shared/app_pressable.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

ViewPtr InlineLink::build(BuildContext& context) const {
  AppTheme::watch(context);
  const Color blue = AppTheme::isDark() ? Color(0xFF8BA9FF) : Color(0xFF2F5BEA);
  const std::string label = a_.label;
  return make<AppPressable>(
      {.builder =
           [label, blue](const PressStates& s) -> ViewPtr {
             const bool marked = s.hovered || s.focused;
             return make<Column>(
                 {.mainAxisSize = MainAxisSize::min,
                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {text(label, AppType::caption({.color = blue}).merge({.fontWeight = 500})),
                               make<SizedBox>({.height = 1, .child = coloredBox(marked ? blue : kTransparent)})}});
           },
       .onPressed = a_.onTap,
       .label = a_.label});
}

}  // namespace corvane
