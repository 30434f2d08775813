#include "app/onboarding/setup_tour.h"

#include <algorithm>
#include <cctype>

#include "app/onboarding/setup_tour_art.h"
#include "app/shared/app_icon.h"
#include "app/shared/app_icon_button.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/shared/semantics_props.h"
#include "ui/animation/animation_controller.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/implicit_animations.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

const std::vector<TourSlide>& tourSlides() {
  static const std::vector<TourSlide> slides{
      {"Welcome to Corvane", "All your machines,\none window.",
       "Your laptop, the desktop under your desk, a box in the cloud. Run agents on any of them and switch between "
       "them like tabs.",
       std::string("Three machines connected to Corvane on this ") + kTourComputerNoun,
       [] { return make<TourMachinesArt>({.hubLine = std::string("this ") + kTourComputerNoun}); }},
      {"Every agent", "All your agents,\nside by side.",
       "Claude Code, Codex, OpenCode and a dozen more in one grid. Give each job to the agent that is best at it.",
       "Four agents working in a two by two grid", [] { return make<TourAgentsArt>({}); }},
      {"Always there", "Sessions that\nkeep going.",
       "Close the lid, quit, restart. Every session on all your machines is where you left it, conversation and all.",
       "One conversation that carries on after a restart",
       [] { return make<TourSessionsArt>({.machineWord = "Computer"}); }},
      {"On the go", "Your agents\nin your pocket.",
       "The Corvane phone app shows every session on all your machines. When an agent needs you, answer from "
       "anywhere.",
       "The Corvane phone app showing an agent that needs an answer", [] { return make<TourPhoneArt>({}); }},
      {"On your desk", "The Corvane\ndevice.",
       "It shows what every agent on all your machines is doing. Turn and press to answer the one that needs you.",
       "The Corvane device on a desk", [] { return make<TourDeviceArt>({}); }},
  };
  return slides;
}

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

SemanticsProperties headingProps() {
  SemanticsProperties p;
  p.headingLevel = 1;
  return p;
}

constexpr Duration kCrossFade = std::chrono::milliseconds(280);

class SetupTourState final : public ViewState<SetupTour> {
 public:
  void initState() override {
    fade_ = std::make_unique<AnimationController>(tickers_, AnimationController::Config{.duration = kCrossFade,
                                                                                        .value = 1.0});
    node_.onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); };
    restartTimer();
  }
  void dispose() override {
    timer_.cancel();
    fade_.reset();
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    tickers_.update(context);
    const MediaData media = MediaScope::of(context);
    reducedMotion_ = media.disableAnimations;
    return make<LayoutBuilder>({.builder = [this](BuildContext&, const BoxConstraints& box) -> ViewPtr {
      return layout(box.maxWidth);
    }});
  }

  int index() const { return index_; }

 private:
  ViewPtr layout(double width) {
    const double m = std::clamp(width * 0.05, 28.0, 72.0);
    ViewPtr textColumn = crossFaded([this, width](int i) { return slideText(i, width); }, "tour-text-");
    ViewPtr artColumn = crossFaded(
        [](int i) {
          const TourSlide& s = tourSlides()[static_cast<std::size_t>(i)];
          return make<TourArtFrame>({.label = s.artLabel, .art = s.art});
        },
        "tour-art-");
    ViewPtr stage = make<Row>({.children = {make<Expanded>({.flex = 100, .child = textColumn}),
                                            make<SizedBox>({.width = 0.6 * m}),
                                            make<Expanded>({.flex = 115, .child = artColumn})}});
    std::vector<ViewPtr> layers{
        make<TourGlow>({}),
        make<Positioned>({.left = m, .top = 44, .right = m + 44, .bottom = 56, .child = stage}),
        make<Positioned>(
            {.left = m,
             .right = m,
             .bottom = 20,
             .child = make<Text>({.data = "All your machines. All your agents. One command center.",
                                  .style = AppType::body({.color = AppPalette::onboardingTagline()}),
                                  .key = Key("tour-tagline")})}),
        make<Positioned>({.top = 0,
                          .right = 16,
                          .bottom = 0,
                          .child = make<Center>({.child = make<AppIconButton>({.icon = AppGlyph::chevronRight,
                                                                               .onPressed = [this] { next(); },
                                                                               .tooltip = "Next",
                                                                               .iconSize = 20,
                                                                               .key = Key("tour-next")})})}),
    };
    if (view().args().onClose) {
      auto close = view().args().onClose;
      layers.push_back(make<Positioned>({.top = 36,
                                         .right = 16,
                                         .child = make<AppIconButton>({.icon = AppGlyph::close,
                                                                       .onPressed = close,
                                                                       .tooltip = "Close",
                                                                       .key = Key("tour-close")})}));
    }
    ViewPtr stack = make<Stack>({.fit = StackFit::expand, .children = std::move(layers)});
    return make<FocusScope>({.focusNode = &node_,
                             .autofocus = true,
                             .child = coloredBox(AppPalette::windowBg(), stack, Key("welcome-tour"))});
  }

  // The content of `index_` over the one it replaces while the fade runs.
  ViewPtr crossFaded(const std::function<ViewPtr(int)>& content, const std::string& keyPrefix) {
    // Built once: each fade tick only changes the opacities.
    const Key shownKey(keyPrefix + std::to_string(index_));
    ViewPtr shown = content(index_);
    std::optional<Key> leavingKey;
    ViewPtr leaving;
    if (leaving_) {
      leavingKey = Key(keyPrefix + std::to_string(*leaving_));
      leaving = content(*leaving_);
    }
    return make<ListenableBuilder>(
        {.listenable = fade_.get(),
         .builder = [this, shown, shownKey, leaving, leavingKey](BuildContext&, const ViewPtr&) -> ViewPtr {
           const double t = fade_ ? fade_->value() : 1.0;
           std::vector<ViewPtr> stacked;
           if (leaving && t < 1.0) {
             stacked.push_back(make<Opacity>({.opacity = 1.0 - t, .child = leaving, .key = *leavingKey}));
           }
           stacked.push_back(make<Opacity>({.opacity = t, .child = shown, .key = shownKey}));
           return make<Stack>({.alignment = Alignment::centerLeft(), .children = std::move(stacked)});
         }});
  }

  ViewPtr slideText(int i, double width) {
    const TourSlide& s = tourSlides()[static_cast<std::size_t>(i)];
    const bool current = i == index_;
    const double titleSize = std::clamp(width * 0.034, 30.0, 48.0);
    std::vector<ViewPtr> parts{
        make<Text>({.data = upper(s.kicker),
                    .style = AppType::label({.color = AppPalette::onboardingAccent()}).merge({.fontWeight = 600}),
                    .key = current ? Key("tour-kicker") : Key()}),
        make<SizedBox>({.height = 12}),
        make<Semantics>({.properties = headingProps(),
                         .child = make<Text>({.data = s.title,
                                              .style = AppType::sans(titleSize, 700, {.color = AppPalette::textPrimary()}),
                                              .key = current ? Key("tour-title") : Key()})}),
        make<SizedBox>({.height = 16}),
        make<ConstrainedBox>(
            {.constraints = BoxConstraints(0, 440, 0, kInfinity),
             .child = make<Text>({.data = s.body,
                                  .style = AppType::body({.color = AppPalette::textSecondary(), .height = 1.5}),
                                  .key = current ? Key("tour-copy") : Key()})}),
        make<SizedBox>({.height = 38}),
        pager(),
    };
    return make<Center>({.child = make<SingleChildScrollView>(
                             {.child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                     .crossAxisAlignment = CrossAxisAlignment::start,
                                                     .children = std::move(parts)})})});
  }

  ViewPtr pager() {
    const int count = static_cast<int>(tourSlides().size());
    std::vector<ViewPtr> dots;
    for (int i = 0; i < count; ++i) {
      const bool current = i == index_;
      BoxDecoration d;
      d.color = current ? AppPalette::onboardingAccent() : AppPalette::textFaint().withOpacity(0.5);
      d.borderRadius = BorderRadius::circular(5);
      ViewPtr dot = make<SizedBox>({.width = current ? 31.0 : 10.0, .height = 10, .child = make<DecoratedBox>({.decoration = d})});
      dots.push_back(make<Semantics>(
          {.properties = semanticsOf({.label = "Slide " + std::to_string(i + 1) + " of " + std::to_string(count)}),
           .child = make<MouseRegion>(
               {.cursor = MouseCursor::click,
                .child = make<GestureDetector>({.onTap = [this, i] { show(i); }, .child = dot})}),
           .key = Key("tour-dot-" + std::to_string(i))}));
    }
    return make<Row>({.mainAxisSize = MainAxisSize::min, .spacing = 8, .children = std::move(dots)});
  }

  KeyEventResult onKey(const KeyEvent& e) {
    if (e.kind == KeyEventKind::up) return KeyEventResult::ignored;
    if (e.logical == LogicalKey::arrowRight()) {
      next();
      return KeyEventResult::handled;
    }
    if (e.logical == LogicalKey::arrowLeft()) {
      previous();
      return KeyEventResult::handled;
    }
    if (e.logical == LogicalKey::escape() && e.kind == KeyEventKind::down && view().args().onClose) {
      view().args().onClose();
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }

  void next() { show(index_ + 1); }
  void previous() { show(index_ + static_cast<int>(tourSlides().size()) - 1); }

  void show(int i) {
    const int count = static_cast<int>(tourSlides().size());
    const int to = ((i % count) + count) % count;
    if (to != index_) {
      leaving_ = index_;
      if (reducedMotion_) {
        fade_->setValue(1.0);
      } else {
        fade_->forward(0.0).ignore();
      }
    }
    setState([&] { index_ = to; });
    restartTimer();
  }

  void restartTimer() {
    timer_.cancel();
    timer_ = lifetime().startTimer(view().args().slideDuration, [this] { slideEnded(); });
  }

  void slideEnded() {
    if (!mounted()) return;
    const SetupTour::Args& a = view().args();
    if (!finished_ && a.onFinished && a.done && a.done()) {
      finished_ = true;
      a.onFinished();
      return;
    }
    next();
  }

  StateTickers tickers_;
  std::unique_ptr<AnimationController> fade_;
  FocusScopeNode node_{"Welcome tour"};
  Timer timer_;
  int index_ = 0;
  std::optional<int> leaving_;
  bool finished_ = false;
  bool reducedMotion_ = false;
};

}  // namespace

std::unique_ptr<State> SetupTour::createState() const { return std::make_unique<SetupTourState>(); }

Future<void> showWelcomeTour(BuildContext& context, std::function<ViewPtr(ViewPtr)> frame) {
  auto route = std::make_shared<PageRoute>([frame](BuildContext& page) -> ViewPtr {
    BuildContext* at = &page;
    ViewPtr tour = make<SetupTour>({.onClose = [at] {
      Route* r = Route::of(*at);
      if (r && r->isCurrent() && r->navigator() && r->navigator()->canPop()) r->navigator()->pop();
    }});
    return frame ? frame(tour) : tour;
  });
  Future<std::any> pushed = Navigator::of(context).push(route);
  co_await pushed;
}

}  // namespace corvane
