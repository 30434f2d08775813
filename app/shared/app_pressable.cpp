#include "app/shared/app_pressable.h"

#include "app/shared/app_theme.h"
#include "app/shared/semantics_props.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/overlay.h"

namespace corvane {
using namespace ui;

namespace {

class AppPressableState final : public ViewState<AppPressable> {
 public:
  ViewPtr build(BuildContext&) override {
    const auto& a = view().args();
    const bool enabled = static_cast<bool>(a.onPressed);
    PressStates s{hovered_, pressed_ && enabled, focused_, enabled};
    ViewPtr face = a.builder ? a.builder(s) : nullptr;
    auto press = [this] {
      if (view().args().onPressed) view().args().onPressed();
    };
    ViewPtr body = make<MouseRegion>(
        {.onEnter = [this](const PointerEvent&) { set(hovered_, true); },
         .onExit = [this](const PointerEvent&) { set(hovered_, false); },
         .cursor = enabled ? MouseCursor::click : MouseCursor::basic,
         .child = make<GestureDetector>({.onTapDown = [this](const TapDetails&) { set(pressed_, true); },
                                         .onTapUp = [this](const TapDetails&) { set(pressed_, false); },
                                         .onTap = enabled ? std::function<void()>(press) : std::function<void()>(),
                                         .onTapCancel = [this] { set(pressed_, false); },
                                         .behavior = HitTestBehavior::opaque,
                                         .child = excludeSemantics(face)})});
    body = make<Semantics>(
        {.properties = semanticsOf({.label = a.label,
                                    .value = a.value,
                                    .tooltip = a.tooltip.empty() ? std::nullopt : std::optional(a.tooltip),
                                    .flags = buttonFlags(enabled, a.selected)}),
         .child = body});
    body = make<Focus>({.focusNode = a.focusNode,
                        .onKeyEvent =
                            [this](FocusNode&, const KeyEvent& e) {
                              bool activates = e.logical == LogicalKey::enter() || e.logical == LogicalKey::space();
                              if (!activates || e.kind != KeyEventKind::down || !view().args().onPressed)
                                return KeyEventResult::ignored;
                              view().args().onPressed();
                              return KeyEventResult::handled;
                            },
                        .onFocusChange = [this](bool f) { set(focused_, f); },
                        .canRequestFocus = enabled && a.focusable,
                        .skipTraversal = !a.focusable,
                        .child = body});
    body = make<Actions>({.actions = {onIntent<ActivateIntent>(
                              [press](const ActivateIntent&) { press(); },
                              [this](const ActivateIntent&) { return static_cast<bool>(view().args().onPressed); })},
                          .child = body});
    if (a.tooltip.empty()) return body;
    const AppTooltipStyle tip = buildAppTheme(AppTheme::brightness().value()).tooltip;
    return make<Tooltip>({.message = a.tooltip,
                          .waitDuration = tip.waitDuration,
                          .maxWidth = tip.maxWidth,
                          .textStyle = tip.textStyle,
                          .excludeFromSemantics = true,
                          .child = body});
  }

 private:
  void set(bool& flag, bool v) {
    if (flag != v) setState([&] { flag = v; });
  }
  bool hovered_ = false, pressed_ = false, focused_ = false;
};

}  // namespace

std::unique_ptr<State> AppPressable::createState() const { return std::make_unique<AppPressableState>(); }

}  // namespace corvane
