#include "ui/animation/animation_controller.h"

#include <algorithm>

namespace corvane::ui {

AnimationController::AnimationController(TickerProvider& vsync, Config c)
    : c_(c), ticker_(vsync.createTicker([this](Duration e) { tick(e); })) {
  value_ = std::clamp(c_.value.value_or(c_.lowerBound), c_.lowerBound, c_.upperBound);
  status_ = value_ >= c_.upperBound ? AnimationStatus::completed : AnimationStatus::dismissed;
}

AnimationController::~AnimationController() {
  ticker_->stop();
  finishRun();
}

void AnimationController::setValue(double v) {
  stop();
  double clamped = std::clamp(v, c_.lowerBound, c_.upperBound);
  bool changed = clamped != value_;
  value_ = clamped;
  if (changed) notifyListeners();
  if (value_ <= c_.lowerBound) setStatus(AnimationStatus::dismissed);
  else if (value_ >= c_.upperBound) setStatus(AnimationStatus::completed);
}

Future<void> AnimationController::forward(std::optional<double> from) {
  if (from) setValue(*from);
  repeating_ = false;
  return run(c_.upperBound, c_.duration, nullptr, AnimationStatus::forward);
}

Future<void> AnimationController::reverse(std::optional<double> from) {
  if (from) setValue(*from);
  repeating_ = false;
  return run(c_.lowerBound, c_.reverseDuration.value_or(c_.duration), nullptr, AnimationStatus::reverse);
}

Future<void> AnimationController::animateTo(double target, std::optional<Duration> duration, CurvePtr curve) {
  repeating_ = false;
  target = std::clamp(target, c_.lowerBound, c_.upperBound);
  // A partial run takes its share of the full duration.
  Duration d = duration.value_or(std::chrono::duration_cast<Duration>(
      c_.duration * (std::abs(target - value_) / std::max(1e-12, c_.upperBound - c_.lowerBound))));
  return run(target, d, std::move(curve), target >= value_ ? AnimationStatus::forward : AnimationStatus::reverse);
}

Future<void> AnimationController::repeat(bool reverse) {
  // Each lap runs the whole range.
  if (!reverse) value_ = c_.lowerBound;
  Future<void> f = run(c_.upperBound, c_.duration, nullptr, AnimationStatus::forward);
  repeating_ = c_.duration > Duration::zero();
  repeatReverse_ = reverse;
  return f;
}

void AnimationController::stop() {
  repeating_ = false;
  ticker_->stop();
  finishRun();
}

Future<void> AnimationController::run(double target, Duration d, CurvePtr curve, AnimationStatus direction) {
  ticker_->stop();
  finishRun();
  done_.emplace();
  Future<void> f = done_->future();
  from_ = value_;
  to_ = target;
  runDuration_ = d;
  lapStart_ = {};
  curve_ = std::move(curve);
  if (d <= Duration::zero() || from_ == to_) {
    bool changed = value_ != to_;
    value_ = to_;
    if (changed) notifyListeners();
    setStatus(direction);
    setStatus(to_ >= c_.upperBound ? AnimationStatus::completed
              : to_ <= c_.lowerBound ? AnimationStatus::dismissed
                                     : direction);
    finishRun();
    return f;
  }
  setStatus(direction);
  ticker_->start();
  return f;
}

void AnimationController::tick(Duration elapsed) {
  Duration inLap = elapsed - lapStart_;
  // A repeating run carries the time past a lap's end into the next lap.
  while (repeating_ && inLap >= runDuration_) {
    lapStart_ += runDuration_;
    inLap -= runDuration_;
    if (repeatReverse_) {
      std::swap(from_, to_);
      setStatus(to_ >= from_ ? AnimationStatus::forward : AnimationStatus::reverse);
    }
  }
  double t = std::min(1.0, std::chrono::duration<double>(inLap).count() / std::chrono::duration<double>(runDuration_).count());
  double p = curve_ ? curve_->transform(t) : t;
  value_ = t >= 1 ? to_ : from_ + (to_ - from_) * p;
  notifyListeners();
  if (t < 1) return;
  ticker_->stop();
  setStatus(to_ >= c_.upperBound ? AnimationStatus::completed
            : to_ <= c_.lowerBound ? AnimationStatus::dismissed
                                   : status_);
  finishRun();
}

void AnimationController::finishRun() {
  if (!done_) return;
  auto c = std::move(*done_);
  done_.reset();
  c.complete();
}

void AnimationController::setStatus(AnimationStatus s) {
  if (s == status_) return;
  status_ = s;
  auto listeners = statusListeners_;
  for (auto& [id, fn] : listeners) fn(s);
}

int AnimationController::addStatusListener(std::function<void(AnimationStatus)> fn) {
  statusListeners_.emplace_back(nextStatusId_, std::move(fn));
  return nextStatusId_++;
}

void AnimationController::removeStatusListener(int id) {
  statusListeners_.erase(std::remove_if(statusListeners_.begin(), statusListeners_.end(), [&](auto& l) { return l.first == id; }),
                         statusListeners_.end());
}

}  // namespace corvane::ui
