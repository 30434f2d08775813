#include "app/shortcuts/desktop_chrome.h"

#include "app/shared/app_surface.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/scroll_view.h"

namespace corvane {
using namespace ui;

TextStyle DesktopChrome::heading() { return AppType::heading({.color = AppPalette::textPrimary()}); }
TextStyle DesktopChrome::text(double size) { return AppType::sans(size, 400, {.color = AppPalette::textPrimary()}); }
TextStyle DesktopChrome::control() { return AppType::label({.color = AppPalette::textPrimary()}); }
TextStyle DesktopChrome::metadata(std::optional<Color> color) {
  return AppType::caption({.color = color.value_or(AppPalette::textSecondary())});
}
Color DesktopChrome::selection() { return byBrightness(0xFF8BA9FF, 0xFF2F5BEA).withOpacity(0.14); }
Color DesktopChrome::rowFill(bool selected, bool hovered, bool pressed) {
  Color fill = selected ? selection() : kTransparent;
  if (pressed) return Color::alphaBlend(AppPalette::textPrimary().withOpacity(0.12), fill);
  if (hovered) return Color::alphaBlend(AppPalette::textPrimary().withOpacity(0.05), fill);
  return fill;
}

ViewPtr DesktopDialogSurface::build(BuildContext& context) const {
  AppTheme::watch(context);
  BoxDecoration d;
  d.color = AppMenu::fill();
  d.border = Border::all({AppMenu::rim(), 1});
  d.borderRadius = BorderRadius::circular(16);
  d.boxShadow = AppSurface::shadow();
  return make<DecoratedBox>(
      {.decoration = d, .child = make<Clip>({.borderRadius = BorderRadius::circular(16), .child = a_.child})});
}

ViewPtr DesktopPromptSurface::build(BuildContext&) const {
  return make<DesktopDialogSurface>(
      {.child =
           make<SizedBox>({.width = a_.width,
                           .child = make<Padding>(
                               {.padding = EdgeInsets::all(20),
                                .child = make<Column>(
                                    {.mainAxisSize = MainAxisSize::min,
                                     .crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .children = {a_.body, make<SizedBox>({.height = 20}),
                                                  make<Align>({.alignment = Alignment::centerRight(),
                                                               .child = make<Wrap>({.spacing = 8,
                                                                                    .runSpacing = 8,
                                                                                    .alignment = WrapAlignment::end,
                                                                                    .children = a_.actions})})}})})}),
       .key = a_.key});
}

ViewPtr desktopPromptScrollBody(ScrollController* controller, std::vector<ViewPtr> rows) {
  return make<SingleChildScrollView>({.scroll = {.controller = controller},
                                      .shrinkWrap = true,
                                      .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                             .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                             .spacing = 4,
                                                             .children = std::move(rows)})});
}

bool KeyHints::visibleOf(BuildContext& context) {
  const KeyHints* k = context.dependOn<KeyHints>();
  return !k || k->visible_;
}

}  // namespace corvane
