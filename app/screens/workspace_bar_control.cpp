#include "app/screens/workspace_bar_control.h"

#include "app/core/text_units.h"
#include "ui/semantics/semantics_update.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {

class WorkspaceBarControlState final : public ViewState<WorkspaceBarControl> {
 public:
  ViewPtr build(BuildContext& context) override {
    const auto& a = view().args();
    const bool enabled = static_cast<bool>(a.onPressed);
    const bool active = enabled && (hovered_ || focused_ || pressed_);
    ViewPtr content = a.builder ? a.builder(context, active) : make<SizedBox>({});
    if (a.color) {
      TextStyle style;
      style.color = a.color->withOpacity(enabled ? 0.75 : 0.28);
      content = make<DefaultTextStyle>({.style = style, .child = content});
    }
    std::function<void()> press = a.onPressed;
    content = make<Focus>({.onKeyEvent = [press](FocusNode&, const KeyEvent& e) {
                             if (!press || e.kind != KeyEventKind::down) return KeyEventResult::ignored;
                             if (e.logical != LogicalKey::enter() && e.logical != LogicalKey::space())
                               return KeyEventResult::ignored;
                             press();
                             return KeyEventResult::handled;
                           },
                           .onFocusChange = [this](bool on) { flag(focused_, on); },
                           .canRequestFocus = enabled,
                           .child = excludeSemantics(content)});
    content = make<GestureDetector>({.onTapDown = enabled ? std::function<void(const TapDetails&)>(
                                                                [this](const TapDetails&) { flag(pressed_, true); })
                                                          : nullptr,
                                     .onTapUp = [this](const TapDetails&) { flag(pressed_, false); },
                                     .onTap = press,
                                     .onTapCancel = [this] { flag(pressed_, false); },
                                     .child = content});
    content = make<MouseRegion>({.onEnter = [this](const PointerEvent&) { flag(hovered_, true); },
                                 .onExit = [this](const PointerEvent&) { flag(hovered_, false); },
                                 .cursor = enabled ? MouseCursor::click : MouseCursor::basic,
                                 .child = content});
    SemanticsProperties props;
    props.label = a.label;
    props.flags = uint64_t(SemanticsFlag::isButton) | uint64_t(SemanticsFlag::hasEnabledState) |
                  (enabled ? uint64_t(SemanticsFlag::isEnabled) : 0) |
                  (a.selected.value_or(false) ? uint64_t(SemanticsFlag::isSelected) : 0);
    if (press) props.actions[uint64_t(SemanticsAction::tap)] = press;
    ViewPtr node = make<Semantics>({.properties = props, .child = content});
    const std::string tip = a.tooltip ? std::string(trimWhiteSpace(*a.tooltip)) : std::string();
    if (!tip.empty()) node = make<Tooltip>({.message = tip, .excludeFromSemantics = true, .child = node});
    return node;
  }

 private:
  void flag(bool& f, bool on) {
    if (f != on && mounted()) setState([&] { f = on; });
  }
  bool hovered_ = false;
  bool focused_ = false;
  bool pressed_ = false;
};

}  // namespace

std::unique_ptr<State> WorkspaceBarControl::createState() const { return std::make_unique<WorkspaceBarControlState>(); }

}  // namespace corvane
