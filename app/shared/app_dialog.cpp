#include "app/shared/app_dialog.h"

#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
using namespace ui;

namespace {

// The veil: a tinted area taking every click, the dialog above it, and a
// focus holder that takes focus at once so Escape works before any field
// of the dialog is focused.
class AppDialogVeil final : public StatelessView {
 public:
  AppDialogVeil(std::optional<Color> tint, bool dismisses, ViewPtr dialog)
      : tint_(tint), dismisses_(dismisses), dialog_(std::move(dialog)) {}
  ViewPtr build(BuildContext& context) const override {
    AppTheme::watch(context);
    NavigatorState* nav = nullptr;
    if (Route* r = Route::of(context)) nav = r->navigator();
    const bool dismisses = dismisses_;
    auto dismiss = [nav, dismisses] {
      if (dismisses && nav) nav->maybePop();
    };
    ViewPtr stack = make<Stack>(
        {.fit = StackFit::expand,
         .children = {make<GestureDetector>({.onTap = dismiss,
                                             .behavior = HitTestBehavior::opaque,
                                             .child = coloredBox(tint_.value_or(dialogVeilTintOf(context)))}),
                      make<Center>({.child = make<GestureDetector>(
                                        {.onTap = [] {}, .behavior = HitTestBehavior::opaque, .child = dialog_})})}});
    // Escape: bound only when the veil dismisses.
    return make<SizedBox>(
        {.width = kInfinity,
         .height = kInfinity,
         .child = make<Focus>({.autofocus = true,
                               .onKeyEvent =
                                   [dismiss, dismisses](FocusNode&, const KeyEvent& e) {
                                     if (!dismisses || e.kind != KeyEventKind::down ||
                                         e.logical != LogicalKey::escape()) {
                                       return KeyEventResult::ignored;
                                     }
                                     dismiss();
                                     return KeyEventResult::handled;
                                   },
                               .skipTraversal = true,
                               .child = stack})});
  }

 private:
  std::optional<Color> tint_;
  bool dismisses_;
  ViewPtr dialog_;
};

class DialogVisibility final : public StatefulView {
 public:
  DialogVisibility(ViewPtr veil, std::function<void(bool)> onCurrentChanged)
      : veil_(std::move(veil)), onCurrentChanged_(std::move(onCurrentChanged)) {}
  const ViewPtr& veil() const { return veil_; }
  const std::function<void(bool)>& onCurrentChanged() const { return onCurrentChanged_; }
  std::unique_ptr<State> createState() const override;

 private:
  ViewPtr veil_;
  std::function<void(bool)> onCurrentChanged_;
};

class DialogVisibilityState final : public ViewState<DialogVisibility> {
 public:
  ViewPtr build(BuildContext& context) override {
    Route* r = Route::of(context);
    if (r != route_) {
      route_ = r;
      sub_ = r ? lifetime().listen(*r, [this] { check(); }) : ListenerSubscription();
      check();
    }
    return view().veil();
  }
  void dispose() override {
    if (view().onCurrentChanged()) view().onCurrentChanged()(false);
  }

 private:
  void check() {
    bool now = route_ && route_->isCurrent();
    if (current_ == now) return;
    current_ = now;
    ViewBinding& b = ViewBinding::instance();
    b.addPostFrameCallback(lifetime().guard([this, now] {
      if (mounted() && current_ == now && view().onCurrentChanged()) view().onCurrentChanged()(now);
    }));
    b.scheduleFrame();
  }
  Route* route_ = nullptr;
  std::optional<bool> current_;
  ListenerSubscription sub_;
};

std::unique_ptr<State> DialogVisibility::createState() const { return std::make_unique<DialogVisibilityState>(); }

}  // namespace

Color dialogVeilTintOf(BuildContext& context) {
  AppTheme::watch(context);
  return byBrightness(0xF2000000, 0xF2FFFFFF);
}

Future<std::any> showAppDialog(BuildContext& context, std::function<ViewPtr(BuildContext&)> builder,
                               AppDialogOptions options) {
  auto route = std::make_shared<DialogRoute>(DialogRoute::Args{
      .builder =
          [builder = std::move(builder), options](BuildContext& ctx) -> ViewPtr {
            auto veil = std::make_shared<AppDialogVeil>(options.veilTint, options.barrierDismissible, builder(ctx));
            return std::make_shared<DialogVisibility>(veil, options.onCurrentChanged);
          },
      .barrierDismissible = false,
      .barrierLabel = std::string("Dismiss")});
  return Navigator::of(context).push(route);
}

}  // namespace corvane
