#include "app/onboarding/inline_link.h"

#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/shared/semantics_props.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {

class InlineLinkState final : public ViewState<InlineLink> {
 public:
  void initState() override {
    node_.onKeyEvent = [this](FocusNode&, const KeyEvent& e) {
      if (e.kind != KeyEventKind::down) return KeyEventResult::ignored;
      if (e.logical != LogicalKey::enter() && e.logical != LogicalKey::space()) return KeyEventResult::ignored;
      if (view().args().onTap) view().args().onTap();
      return KeyEventResult::handled;
    };
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const Color blue = AppTheme::isDark() ? Color(0xFF8BA9FF) : Color(0xFF2F5BEA);
    const bool marked = hovered_ || focused_;
    ViewPtr label = make<Column>(
        {.mainAxisSize = MainAxisSize::min,
         .crossAxisAlignment = CrossAxisAlignment::stretch,
         .children = {text(view().args().label, AppType::caption({.color = blue}).merge({.fontWeight = 500})),
                      make<SizedBox>({.height = 1, .child = coloredBox(marked ? blue : kTransparent)})}});
    auto tap = view().args().onTap;
    return make<Semantics>(
        {.properties = semanticsOf({.label = view().args().label, .flags = buttonFlags(static_cast<bool>(tap))}),
         .child = make<Focus>(
             {.focusNode = &node_,
              .onFocusChange = [this](bool f) { setState([&] { focused_ = f; }); },
              .child = make<MouseRegion>(
                  {.onEnter = [this](const PointerEvent&) { setState([&] { hovered_ = true; }); },
                   .onExit = [this](const PointerEvent&) { setState([&] { hovered_ = false; }); },
                   .cursor = MouseCursor::click,
                   .child = make<GestureDetector>({.onTap = [tap] { if (tap) tap(); }, .child = label})})})});
  }

 private:
  FocusNode node_{"inline-link"};
  bool hovered_ = false, focused_ = false;
};

}  // namespace

std::unique_ptr<State> InlineLink::createState() const { return std::make_unique<InlineLinkState>(); }

}  // namespace corvane
