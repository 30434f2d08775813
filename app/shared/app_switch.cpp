#include "app/shared/app_switch.h"

#include "app/shared/app_pressable.h"
#include "app/shared/app_theme.h"
#include "ui/widgets/basic.h"

namespace corvane {
using namespace ui;

ViewPtr AppSwitch::build(BuildContext& context) const {
  const AppSwitchStyle style = buildAppTheme(AppTheme::watch(context)).switches;
  const bool value = a_.value;
  const bool enabled = this->enabled();
  auto face = [style, value, enabled](const PressStates& s) -> ViewPtr {
    BoxDecoration track;
    track.color = value ? style.trackSelected : style.track;
    track.borderRadius = BorderRadius::circular(kHeight / 2);
    if (s.focused) track.border = Border::all({AppPalette::textPrimary().withOpacity(0.6), 2});
    BoxDecoration thumb;
    thumb.color = style.thumb;
    thumb.borderRadius = BorderRadius::circular(kThumb / 2);
    if (s.hovered || s.pressed) thumb.boxShadow = {BoxShadow{kBlack.withOpacity(0.3), {0, 1}, 3, 0}};
    ViewPtr knob = make<SizedBox>({.width = kThumb, .height = kThumb, .child = make<DecoratedBox>({.decoration = thumb})});
    ViewPtr body = make<SizedBox>(
        {.width = kWidth,
         .height = kHeight,
         .child = make<DecoratedBox>(
             {.decoration = track,
              .child = make<Padding>(
                  {.padding = EdgeInsets::all((kHeight - kThumb) / 2),
                   .child = make<Align>({.alignment = value ? Alignment::centerRight() : Alignment::centerLeft(),
                                         .child = knob})})})});
    return make<Opacity>({.opacity = enabled ? 1.0 : 0.45, .child = body});
  };
  std::function<void()> toggle;
  if (enabled) toggle = [onChanged = a_.onChanged, value] { onChanged(!value); };
  return make<AppPressable>({.builder = face, .onPressed = toggle, .label = a_.label, .selected = value});
}

}  // namespace corvane
