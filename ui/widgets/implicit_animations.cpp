#include "ui/widgets/implicit_animations.h"

#include <algorithm>

#include "ui/widgets/view_binding.h"

namespace corvane::ui {
namespace {

// A ticker that leaves its owner's list when destroyed.
class ListedTicker final : public Ticker {
 public:
  ListedTicker(std::shared_ptr<std::vector<Ticker*>> list, std::function<void(Duration)> onTick)
      : Ticker(ViewBinding::instance(), std::move(onTick)), list_(std::move(list)) {
    list_->push_back(this);
  }
  ~ListedTicker() override { list_->erase(std::remove(list_->begin(), list_->end(), this), list_->end()); }

 private:
  std::shared_ptr<std::vector<Ticker*>> list_;
};

// Animates from the shown value to each new target of the view.
template <class V, class T>
class ImplicitState : public ViewState<V> {
 public:
  void initState() override {
    controller_ = std::make_unique<AnimationController>(tickers_, AnimationController::Config{.value = 1});
    sub_ = ListenerSubscription(*controller_, [this] { this->setState(); });
    status_ = controller_->addStatusListener([this](AnimationStatus s) {
      if (s == AnimationStatus::completed && anim().onEnd) anim().onEnd();
    });
    begin_ = end_ = initial();
  }
  void didUpdate(const V&) override {
    T target = this->target();
    if (target == end_) return;
    begin_ = current();
    end_ = target;
    controller_->setDuration(anim().duration);
    controller_->forward(0.0);
  }
  void dispose() override {
    sub_ = {};
    controller_.reset();
  }
  ViewPtr build(BuildContext& ctx) override {
    tickers_.update(ctx);
    return show(ctx, current());
  }

 protected:
  virtual T target() const = 0;
  virtual T initial() const { return target(); }
  virtual T lerp(const T& a, const T& b, double t) const = 0;
  virtual const ImplicitAnimation& anim() const = 0;
  virtual ViewPtr show(BuildContext& ctx, const T& value) = 0;
  T current() const {
    double t = controller_->value();
    const CurvePtr& c = anim().curve;
    return lerp(begin_, end_, c ? c->transform(t) : t);
  }

 private:
  StateTickers tickers_;
  std::unique_ptr<AnimationController> controller_;
  ListenerSubscription sub_;
  int status_ = 0;
  T begin_{}, end_{};
};

double lerpDouble(double a, double b, double t) { return a + (b - a) * t; }

class AnimatedOpacityState final : public ImplicitState<AnimatedOpacity, double> {
  double target() const override { return view().args().opacity; }
  double lerp(const double& a, const double& b, double t) const override { return lerpDouble(a, b, t); }
  const ImplicitAnimation& anim() const override { return view().args().animation; }
  ViewPtr show(BuildContext&, const double& v) override { return make<Opacity>({v, view().args().child}); }
};

class AnimatedScaleState final : public ImplicitState<AnimatedScale, double> {
  double target() const override { return view().args().scale; }
  double lerp(const double& a, const double& b, double t) const override { return lerpDouble(a, b, t); }
  const ImplicitAnimation& anim() const override { return view().args().animation; }
  ViewPtr show(BuildContext&, const double& v) override {
    return make<Transform>({Transform2D::scaling(v, v), Alignment::center(), view().args().child});
  }
};

class AnimatedColorState final : public ImplicitState<AnimatedColor, Color> {
  Color target() const override { return view().args().color; }
  Color lerp(const Color& a, const Color& b, double t) const override { return Color::lerp(a, b, t); }
  const ImplicitAnimation& anim() const override { return view().args().animation; }
  ViewPtr show(BuildContext&, const Color& v) override {
    BoxDecoration d;
    d.color = v;
    return make<DecoratedBox>({.decoration = d, .child = view().args().child});
  }
};

class TweenBuilderState final : public ImplicitState<TweenAnimationBuilder, double> {
 public:
  void initState() override {
    ImplicitState::initState();
    started_ = view().args().begin && *view().args().begin != view().args().end;
  }
  ViewPtr build(BuildContext& ctx) override {
    if (started_) {
      started_ = false;
      startFromBegin();
    }
    return ImplicitState::build(ctx);
  }

 private:
  void startFromBegin() {
    // Shown at `begin` so far: animate to `end` as on an update.
    didUpdate(view());
  }
  double target() const override { return view().args().end; }
  double initial() const override { return view().args().begin.value_or(view().args().end); }
  double lerp(const double& a, const double& b, double t) const override { return lerpDouble(a, b, t); }
  const ImplicitAnimation& anim() const override { return view().args().animation; }
  ViewPtr show(BuildContext& ctx, const double& v) override { return view().args().builder(ctx, v, view().args().child); }
  bool started_ = false;
};

}  // namespace

std::unique_ptr<Ticker> StateTickers::createTicker(std::function<void(Duration)> onTick) {
  auto t = std::make_unique<ListedTicker>(tickers_, std::move(onTick));
  t->setMuted(muted_);
  return t;
}

void StateTickers::update(BuildContext& context) {
  muted_ = !TickerMode::of(context);
  for (Ticker* t : *tickers_) t->setMuted(muted_);
}

std::unique_ptr<State> AnimatedOpacity::createState() const { return std::make_unique<AnimatedOpacityState>(); }
std::unique_ptr<State> AnimatedScale::createState() const { return std::make_unique<AnimatedScaleState>(); }
std::unique_ptr<State> AnimatedColor::createState() const { return std::make_unique<AnimatedColorState>(); }
std::unique_ptr<State> TweenAnimationBuilder::createState() const { return std::make_unique<TweenBuilderState>(); }

}  // namespace corvane::ui
