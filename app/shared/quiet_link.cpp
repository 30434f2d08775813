#include "app/shared/quiet_link.h"

#include "app/shared/app_pressable.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

ViewPtr QuietLink::build(BuildContext& context) const {
  AppTheme::watch(context);
  const std::string label = a_.label;
  return make<AppPressable>(
      {.builder =
           [label](const PressStates& s) -> ViewPtr {
             const bool emphasised = s.enabled && (s.hovered || s.focused);
             const Color color = emphasised ? AppPalette::textPrimary() : AppPalette::textSecondary();
             BoxDecoration underline;
             underline.borderRadius = BorderRadius::circular(4);
             if (s.enabled && s.focused) underline.border = Border{.bottom = {color, 1}};
             return make<Padding>(
                 {.padding = EdgeInsets{0, 0, 8, 8},
                  .child = make<DecoratedBox>({.decoration = underline,
                                               .child = make<Text>({.data = label,
                                                                    .style = AppType::label({.color = color}),
                                                                    .softWrap = false,
                                                                    .overflow = TextOverflow::ellipsis,
                                                                    .maxLines = 1})})});
           },
       .onPressed = a_.onPressed,
       .label = a_.label});
}

}  // namespace corvane
