#include "app/onboarding/sign_in_provider_button.h"

#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/shared/semantics_props.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

std::string SignInProviderButton::labelOf(const Args& a) {
  if (a.busyLabel) return *a.busyLabel;
  return std::string("Continue with ") + (a.provider == SignInProvider::google ? "Google" : "Apple");
}

namespace {

class SignInProviderButtonState final : public ViewState<SignInProviderButton> {
 public:
  void initState() override {
    node_.onKeyEvent = [this](FocusNode&, const KeyEvent& e) {
      if (e.kind != KeyEventKind::down) return KeyEventResult::ignored;
      if (e.logical != LogicalKey::enter() && e.logical != LogicalKey::space()) return KeyEventResult::ignored;
      press();
      return KeyEventResult::handled;
    };
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const SignInProviderButton::Args& a = view().args();
    const bool google = a.provider == SignInProvider::google;
    const Color fg = google ? Color(0xFF1F1F1F) : Color(0xFFFFFFFF);
    BoxDecoration d;
    d.color = google ? Color(0xFFFFFFFF) : Color(0xFF000000);
    const Color border = google ? (AppTheme::isDark() ? Color(0xFFFFFFFF) : Color(0xFFDADCE0))
                                : (AppTheme::isDark() ? Color(0xFFFFFFFF).withOpacity(0.24) : Color(0xFF000000));
    d.border = Border::all({border, 1});
    d.borderRadius = BorderRadius::circular(8);
    const Size min = SignInProviderButton::minimumSize(a.large);
    const TextStyle style = (a.large ? AppType::heading({.color = fg}) : AppType::label({.color = fg}));
    ViewPtr row = make<Row>({.mainAxisSize = MainAxisSize::min,
                             .spacing = 10,
                             .children = {make<SizedBox>({.width = 18, .height = 18}),
                                          text(SignInProviderButton::labelOf(a), style)}});
    ViewPtr overlay = coloredBox(fg.withOpacity(pressed_ ? 0.12 : hovered_ ? 0.08 : 0.0));
    ViewPtr box = make<ConstrainedBox>(
        {.constraints = BoxConstraints(min.width, kInfinity, min.height, kInfinity),
         .child = make<DecoratedBox>(
             {.decoration = d,
              .child = make<Stack>({.alignment = Alignment::center(),
                                    .children = {Positioned::fill(overlay),
                                                 make<Padding>({.padding = EdgeInsets::symmetric(16, 8), .child = row})}})})});
    return make<Semantics>(
        {.properties = semanticsOf({.label = SignInProviderButton::labelOf(a), .flags = buttonFlags(static_cast<bool>(a.onPressed))}),
         .child = make<Focus>(
             {.focusNode = &node_,
              .autofocus = a.autofocus,
              .child = make<MouseRegion>(
                  {.onEnter = [this](const PointerEvent&) { setState([&] { hovered_ = true; }); },
                   .onExit = [this](const PointerEvent&) { setState([&] { hovered_ = false; }); },
                   .cursor = MouseCursor::click,
                   .child = make<GestureDetector>({.onTapDown = [this](const TapDetails&) { setState([&] { pressed_ = true; }); },
                                                   .onTapUp = [this](const TapDetails&) { setState([&] { pressed_ = false; }); },
                                                   .onTap = [this] { press(); },
                                                   .onTapCancel = [this] { setState([&] { pressed_ = false; }); },
                                                   .child = box})})}),
         .key = Key(std::string("login-continue-") + (google ? "google" : "apple"))});
  }

 private:
  void press() {
    if (view().args().onPressed) view().args().onPressed();
  }
  FocusNode node_{"sign-in-provider"};
  bool hovered_ = false, pressed_ = false;
};

}  // namespace

std::unique_ptr<State> SignInProviderButton::createState() const {
  return std::make_unique<SignInProviderButtonState>();
}

}  // namespace corvane
