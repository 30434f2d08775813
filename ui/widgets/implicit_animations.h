// Tickers for states, and views that animate to a new target value when
// rebuilt with one: colour, opacity, scale and a builder of any double.
// A zero duration shows the new value in the same frame (callers pass zero
// when the platform asks for reduced motion).
//
//   make<AnimatedOpacity>({.opacity = shown ? 1.0 : 0.0, .duration = 150ms, .child = panel});
#pragma once

#include "ui/animation/animation_controller.h"
#include "ui/widgets/basic.h"

namespace corvane::ui {

// Tickers owned by a state and muted wherever TickerMode is off. The state
// calls update(context) from build.
class StateTickers final : public TickerProvider {
 public:
  std::unique_ptr<Ticker> createTicker(std::function<void(Duration)> onTick) override;
  void update(BuildContext& context);

 private:
  // Tickers are owned by their controllers; each unregisters when it dies.
  std::shared_ptr<std::vector<Ticker*>> tickers_ = std::make_shared<std::vector<Ticker*>>();
  bool muted_ = false;
};

struct ImplicitAnimation {
  Duration duration{};
  CurvePtr curve = Curves::linear();
  std::function<void()> onEnd{};
};

class AnimatedOpacity final : public StatefulView {
 public:
  struct Args {
    double opacity = 1;
    ImplicitAnimation animation{};
    ViewPtr child{};
    Key key{};
  };
  explicit AnimatedOpacity(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

// Scales its child about its centre.
class AnimatedScale final : public StatefulView {
 public:
  struct Args {
    double scale = 1;
    ImplicitAnimation animation{};
    ViewPtr child{};
    Key key{};
  };
  explicit AnimatedScale(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

// Fills its box with a colour.
class AnimatedColor final : public StatefulView {
 public:
  struct Args {
    Color color{};
    ImplicitAnimation animation{};
    ViewPtr child{};
    Key key{};
  };
  explicit AnimatedColor(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

// Builds with a value that animates from `begin` (first build) to `end`.
class TweenAnimationBuilder final : public StatefulView {
 public:
  struct Args {
    std::optional<double> begin{};  // unset: starts at `end`
    double end = 0;
    ImplicitAnimation animation{};
    std::function<ViewPtr(BuildContext&, double value, const ViewPtr& child)> builder{};
    ViewPtr child{};
    Key key{};
  };
  explicit TweenAnimationBuilder(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane::ui
