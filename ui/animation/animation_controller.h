// A value that runs from its lower to its upper bound (0..1 by default)
// over a duration, one step per frame. Listeners hear every value change;
// status listeners hear direction changes and arrival. A zero duration
// jumps at once: the value and status change in the call itself and no
// frame is requested.
//
//   AnimationController c(provider, {.duration = 200ms});
//   c.addListener([&] { repaint(c.value()); });
//   co_await c.forward();
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "ui/animation/curves.h"
#include "ui/animation/ticker.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/future.h"

namespace corvane::ui {

enum class AnimationStatus { dismissed, forward, reverse, completed };

class AnimationController : public ChangeNotifier {
 public:
  struct Config {
    Duration duration{};
    std::optional<Duration> reverseDuration{};
    double lowerBound = 0, upperBound = 1;
    std::optional<double> value{};  // unset: the lower bound
  };
  AnimationController(TickerProvider& vsync, Config c);
  ~AnimationController() override;

  double value() const { return value_; }
  // Stops any run and sets the value (clamped to the bounds).
  void setValue(double v);
  AnimationStatus status() const { return status_; }
  bool isAnimating() const { return ticker_->isActive(); }
  Duration duration() const { return c_.duration; }
  void setDuration(Duration d) { c_.duration = d; }

  // Each run's future completes when it arrives or is stopped or replaced.
  Future<void> forward(std::optional<double> from = {});
  Future<void> reverse(std::optional<double> from = {});
  Future<void> animateTo(double target, std::optional<Duration> duration = {}, CurvePtr curve = nullptr);
  // Runs between the bounds until stopped, back and forth when `reverse`.
  Future<void> repeat(bool reverse = false);
  void stop();

  int addStatusListener(std::function<void(AnimationStatus)> fn);
  void removeStatusListener(int id);
  Ticker& ticker() { return *ticker_; }

 private:
  Future<void> run(double target, Duration d, CurvePtr curve, AnimationStatus direction);
  void tick(Duration elapsed);
  void setStatus(AnimationStatus s);
  void finishRun();

  Config c_;
  std::unique_ptr<Ticker> ticker_;
  double value_ = 0;
  AnimationStatus status_ = AnimationStatus::dismissed;
  // The run in progress.
  double from_ = 0, to_ = 0;
  Duration runDuration_{};
  Duration lapStart_{};
  CurvePtr curve_;
  bool repeating_ = false, repeatReverse_ = false;
  std::optional<Completer<void>> done_;
  std::vector<std::pair<int, std::function<void(AnimationStatus)>>> statusListeners_;
  int nextStatusId_ = 1;
};

}  // namespace corvane::ui
