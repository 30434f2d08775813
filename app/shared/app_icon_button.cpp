#include "app/shared/app_icon_button.h"

#include <numbers>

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
    Color base = a.color ? *a.color : highContrast ? SidebarInk::foreground(context) : SidebarInk::muted(context);
    Color hoverInk = a.danger ? (dark ? Color(0xFFFF8A80) : buildAppTheme(Brightness::light).colors.error)
                              : a.hoverColor.value_or(SidebarInk::foreground(context));
    Color hoverFill = a.hoverFill.value_or(SidebarInk::hoverFill(context));
    Color ink = a.busy && a.onPressed                  ? base
                : !enabled                             ? SidebarInk::faint(context)
                : hovered_ || pressed_ || focused_     ? hoverInk
                                                       : base;
    Color overlay = !enabled    ? kTransparent
                    : pressed_  ? Color::alphaBlend(AppPalette::textPrimary().withOpacity(0.08), hoverFill)
                    : hovered_ || focused_ ? hoverFill
                                           : kTransparent;
    Color background = a.selected == true ? SidebarInk::selectedFill(context) : kTransparent;
    BoxDecoration d;
    d.color = Color::alphaBlend(overlay, background);
    d.borderRadius = BorderRadius::circular(10);
    d.border = Border::all(highContrast && enabled ? BorderSide{AppPalette::textSecondary(), 2}
                                                   : BorderSide{kTransparent, highContrast ? 2.0 : 1.5});
    ViewPtr icon = make<AppIcon>({.glyph = a.icon, .size = a.iconSize, .color = ink});
    double angle = spin_ ? spin_->value() * 2 * std::numbers::pi : 0;
    icon = make<Transform>({.transform = Transform2D::rotation(angle), .origin = Alignment::center(), .child = icon});
    ViewPtr box = make<ConstrainedBox>(
        {.constraints = {.minWidth = 32, .minHeight = 32},
         .child = make<DecoratedBox>(
             {.decoration = d, .child = make<Padding>({.padding = EdgeInsets::all(6), .child = make<Center>({.widthFactor = 1.0, .heightFactor = 1.0, .child = icon})})})});
    SemanticsFields s{.tooltip = a.tooltip, .flags = buttonFlags(enabled, a.selected)};
    if (a.busy) s.value = "Working";
    std::function<void()> tap;
    if (enabled) tap = a.onPressed;
    ViewPtr button = make<Semantics>(
        {.properties = semanticsOf(s),
         .child = make<MouseRegion>(
             {.onEnter = [this](const PointerEvent&) { set(hovered_, true); },
              .onExit = [this](const PointerEvent&) { set(hovered_, false); },
              .cursor = enabled ? MouseCursor::click : MouseCursor::basic,
              .child = make<GestureDetector>({.onTapDown = [this](const TapDetails&) { set(pressed_, true); },
                                              .onTapUp = [this](const TapDetails&) { set(pressed_, false); },
                                              .onTap = tap,
                                              .onTapCancel = [this] { set(pressed_, false); },
                                              .behavior = HitTestBehavior::opaque,
                                              .child = box})})});
    button = make<Focus>({.focusNode = a.focusNode,
                          .onKeyEvent =
                              [this](FocusNode&, const KeyEvent& e) {
                                bool activates = e.logical == LogicalKey::enter() || e.logical == LogicalKey::space();
                                if (!activates || e.kind != KeyEventKind::down || !view().enabled()) {
                                  return KeyEventResult::ignored;
                                }
                                view().args().onPressed();
                                return KeyEventResult::handled;
                              },
                          .onFocusChange = [this](bool f) { set(focused_, f); },
                          .canRequestFocus = enabled,
                          .child = button});
    if (a.tooltip.empty()) return button;
    const AppTooltipStyle tip = buildAppTheme(AppTheme::brightness().value()).tooltip;
    return make<Tooltip>({.message = a.tooltip,
                          .waitDuration = tip.waitDuration,
                          .maxWidth = tip.maxWidth,
                          .textStyle = tip.textStyle,
                          .excludeFromSemantics = true,
                          .child = button});
  }

 private:
  void set(bool& flag, bool v) {
    if (flag != v) setState([&] { flag = v; });
  }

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
  bool hovered_ = false, pressed_ = false, focused_ = false;
};

}  // namespace

std::unique_ptr<State> AppIconButton::createState() const { return std::make_unique<AppIconButtonState>(); }

}  // namespace corvane
