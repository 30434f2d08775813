#include "app/shared/app_icon_button.h"

#include <numbers>

#include "app/shared/app_pressable.h"
#include "app/shared/app_theme.h"
#include "app/shared/semantics_props.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/implicit_animations.h"
#include "ui/widgets/overlay.h"

namespace corvane {
using namespace ui;

namespace {

class AppIconButtonState final : public ViewState<AppIconButton> {
 public:
  void didChangeDependencies() override { updateSpin(); }
  void didUpdate(const AppIconButton& old) override {
    if (old.args().busy != view().args().busy) updateSpin();
  }
  void dispose() override { spin_.reset(); }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    tickers_.update(context);
    const auto& a = view().args();
    const bool enabled = view().enabled();
    const bool highContrast = MediaScope::of(context).highContrast;
    const bool dark = AppTheme::isDark();
    const Color base = a.color ? *a.color : highContrast ? SidebarInk::foreground(context) : SidebarInk::muted(context);
    const Color hoverInk = a.danger ? (dark ? Color(0xFFFF8A80) : buildAppTheme(Brightness::light).colors.error)
                                    : a.hoverColor.value_or(SidebarInk::foreground(context));
    const Color hoverFill = a.hoverFill.value_or(SidebarInk::hoverFill(context));
    const Color faint = SidebarInk::faint(context);
    const Color background = a.selected == true ? SidebarInk::selectedFill(context) : kTransparent;
    const bool busyWithAction = a.busy && a.onPressed;
    const double angle = spin_ ? spin_->value() * 2 * std::numbers::pi : 0;
    const AppGlyph glyph = a.icon;
    const double iconSize = a.iconSize;
    auto face = [=](const PressStates& st) -> ViewPtr {
      const bool lit = st.hovered || st.pressed || st.focused;
      Color ink = busyWithAction ? base : !enabled ? faint : lit ? hoverInk : base;
      Color overlay = !enabled    ? kTransparent
                      : st.pressed ? Color::alphaBlend(AppPalette::textPrimary().withOpacity(0.08), hoverFill)
                      : st.hovered || st.focused ? hoverFill
                                                 : kTransparent;
      BoxDecoration d;
      d.color = Color::alphaBlend(overlay, background);
      d.borderRadius = BorderRadius::circular(10);
      d.border = Border::all(highContrast && enabled ? BorderSide{AppPalette::textSecondary(), 2}
                                                     : BorderSide{kTransparent, highContrast ? 2.0 : 1.5});
      ViewPtr icon = make<AppIcon>({.glyph = glyph, .size = iconSize, .color = ink});
      icon = make<Transform>({.transform = Transform2D::rotation(angle), .origin = Alignment::center(), .child = icon});
      return make<ConstrainedBox>(
          {.constraints = {.minWidth = 32, .minHeight = 32},
           .child = make<DecoratedBox>(
               {.decoration = d,
                .child = make<Padding>({.padding = EdgeInsets::all(6),
                                        .child = make<Center>({.widthFactor = 1.0, .heightFactor = 1.0, .child = icon})})})});
    };
    return make<AppPressable>({.builder = face,
                               .onPressed = enabled ? a.onPressed : std::function<void()>(),
                               .focusNode = a.focusNode,
                               .value = a.busy ? std::optional<std::string>("Working") : std::nullopt,
                               .selected = a.selected,
                               .tooltip = a.tooltip});
  }

 private:
  void updateSpin() {
    const bool spin = view().args().busy && !MediaScope::of(context()).disableAnimations;
    if (spin) {
      if (!spin_) {
        spin_ = std::make_unique<AnimationController>(tickers_, AnimationController::Config{.duration = AppIconButton::kTurn});
        spinSub_ = lifetime().listen(*spin_, [this] { setState(); });
      }
      if (!spin_->isAnimating()) spin_->repeat().ignore();
    } else if (spin_) {
      spin_->stop();
      spin_->setValue(0);
    }
  }

  StateTickers tickers_;
  std::unique_ptr<AnimationController> spin_;
  ListenerSubscription spinSub_;
};

}  // namespace

std::unique_ptr<State> AppIconButton::createState() const { return std::make_unique<AppIconButtonState>(); }

}  // namespace corvane
