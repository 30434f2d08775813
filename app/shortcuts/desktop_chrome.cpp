#include "app/shortcuts/desktop_chrome.h"

#include "app/shared/app_surface.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/scrollbar.h"

namespace corvane {
using namespace ui;

bool DesktopChrome::of(BuildContext& context) { return context.dependOn<DesktopChrome>() != nullptr; }

TextStyle DesktopChrome::heading() {
  return AppType::heading({.color = AppPalette::textPrimary(), .height = 1.3});
}
TextStyle DesktopChrome::text(const TextArgs& a) {
  return AppType::sans(a.size, a.medium ? 500 : 400,
                       {.color = a.color.value_or(AppPalette::textPrimary()), .height = a.height});
}
TextStyle DesktopChrome::control(std::optional<Color> color, bool medium) {
  return AppType::sans(13, medium ? 500 : 400, {.color = color.value_or(AppPalette::textPrimary()), .height = 1.25});
}
TextStyle DesktopChrome::metadata(std::optional<Color> color) {
  return AppType::sans(12, 400, {.color = color.value_or(AppPalette::textSecondary()), .height = 1.35});
}
Color DesktopChrome::selection() { return byBrightness(0xFF8BA9FF, 0xFF2F5BEA).withOpacity(0.14); }
Color DesktopChrome::rowFill(bool selected, bool hovered, bool pressed) {
  Color fill = selected ? selection() : kTransparent;
  if (pressed) return Color::alphaBlend(AppPalette::textPrimary().withOpacity(0.12), fill);
  if (hovered) return Color::alphaBlend(AppPalette::textPrimary().withOpacity(0.05), fill);
  return fill;
}

BoxDecoration DesktopChrome::shape() {
  BoxDecoration d;
  d.borderRadius = BorderRadius::circular(20);
  d.border = Border::all({byBrightness(0x1FFFFFFF, 0x14000000), 1});
  return d;
}

BorderSide customizeTabBorder() { return {kTransparent, 1.5}; }

Color customizeTabOverlay(bool pressed, bool hovered) {
  return AppPalette::textPrimary().withOpacity(pressed ? 0.12 : hovered ? 0.05 : 0);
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

namespace {

class DesktopPromptScrollBodyState final : public ViewState<DesktopPromptScrollBody> {
 public:
  ViewPtr build(BuildContext& context) override {
    ScrollController* c = view().args().controller ? view().args().controller : &own_;
    ScrollBehavior behaviour = ScrollConfiguration::of(context);
    behaviour.scrollbars = false;
    return make<ScrollConfiguration>(
        {.behavior = behaviour,
         .child = make<Scrollbar>(
             {.controller = c,
              .thumbVisibility = true,
              .child = make<SingleChildScrollView>(
                  {.scroll = {.controller = c},
                   .shrinkWrap = true,
                   .child = make<Padding>({.padding = EdgeInsets::only(0, 0, 12, 0), .child = view().args().child})})})});
  }

 private:
  ScrollController own_;
};

}  // namespace

std::unique_ptr<State> DesktopPromptScrollBody::createState() const {
  return std::make_unique<DesktopPromptScrollBodyState>();
}

ViewPtr desktopPromptScrollBody(ScrollController* controller, std::vector<ViewPtr> rows) {
  return make<DesktopPromptScrollBody>({.child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                               .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                               .spacing = 4,
                                                               .children = std::move(rows)}),
                                        .controller = controller});
}

bool KeyHints::visibleOf(BuildContext& context) {
  const KeyHints* k = context.dependOn<KeyHints>();
  return !k || k->visible_;
}

}  // namespace corvane
