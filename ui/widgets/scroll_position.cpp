#include "ui/widgets/scroll_position.h"

#include <algorithm>
#include <stdexcept>

namespace corvane::ui {
namespace {

constexpr int kStart = 0, kUpdate = 1, kEnd = 2;  // ScrollNotificationKind, kept below the views

}  // namespace

ScrollPosition::~ScrollPosition() {
  ticker_.reset();
  if (done_) done_->complete();
}

AxisDirection ScrollPosition::axisDirection() const {
  if (axis_ == Axis::vertical) return reverse_ ? AxisDirection::up : AxisDirection::down;
  return reverse_ ? AxisDirection::left : AxisDirection::right;
}

void ScrollPosition::setPixels(double v, bool userDrag) {
  changePixels(hasDimensions_ ? std::clamp(v, minExtent_, std::max(minExtent_, maxExtent_)) : v, userDrag);
}

void ScrollPosition::changePixels(double v, bool userDrag) {
  double delta = v - pixels_;
  if (delta == 0) return;
  pixels_ = v;
  notifyListeners();
  didMove();
  emit(kUpdate, delta, userDrag);
}

void ScrollPosition::forcePixels(double value) {
  goIdle();
  changePixels(value, false);
}

void ScrollPosition::jumpTo(double value) {
  goIdle();
  emit(kStart, 0, false);
  setPixels(value, false);
  emit(kEnd, 0, false);
}

Future<void> ScrollPosition::animateTo(double to, Duration duration, CurvePtr curve) {
  if (duration <= Duration::zero() || !vsync_) {
    jumpTo(to);
    Completer<void> now;
    now.complete();
    return now.future();
  }
  goIdle();
  if (isDragging()) dragEnd();
  activity_ = Activity::animate;
  from_ = pixels_;
  to_ = to;
  duration_ = duration;
  curve_ = curve ? std::move(curve) : Curves::linear();
  done_.emplace();
  Future<void> f = done_->future();
  // One ticker for the position's life in this view: a tick may start the next animation.
  if (!ticker_) ticker_ = vsync_->createTicker([this](Duration e) { tick(e); });
  isScrolling_.setValue(true);
  emit(kStart, 0, false);
  ticker_->start();
  return f;
}

void ScrollPosition::tick(Duration elapsed) {
  double t = std::min(1.0, std::chrono::duration<double>(elapsed).count() / std::chrono::duration<double>(duration_).count());
  setPixels(t >= 1 ? to_ : from_ + (to_ - from_) * curve_->transform(t), false);
  if (t >= 1) endAnimation();
}

void ScrollPosition::endAnimation() {
  if (activity_ != Activity::animate) return;
  activity_ = Activity::idle;
  if (ticker_) ticker_->stop();
  emit(kEnd, 0, false);
  isScrolling_.setValue(false);
  if (done_) {
    auto c = std::move(*done_);
    done_.reset();
    c.complete();
  }
}

void ScrollPosition::goIdle() { endAnimation(); }

void ScrollPosition::setTickerProvider(TickerProvider* vsync) {
  if (vsync == vsync_) return;
  goIdle();
  ticker_.reset();
  vsync_ = vsync;
}

void ScrollPosition::applyViewportDimension(double viewport) {
  if (viewport == viewport_) return;
  viewport_ = viewport;
  notifyListeners();
}

bool ScrollPosition::applyContentDimensions(double minExtent, double maxExtent) {
  double max = std::max(minExtent, maxExtent);
  bool changed = !hasDimensions_ || max != maxExtent_ || minExtent != minExtent_;
  minExtent_ = minExtent;
  maxExtent_ = max;
  hasDimensions_ = true;
  if (changed) notifyListeners();
  // Not while dragging or animating: the next move clamps.
  double clamped = std::clamp(pixels_, minExtent_, maxExtent_);
  if (activity_ != Activity::idle || clamped == pixels_) return true;
  correctPixels(clamped);
  return false;
}

void ScrollPosition::dragStart() {
  goIdle();
  activity_ = Activity::drag;
  isScrolling_.setValue(true);
  emit(kStart, 0, true);
}

void ScrollPosition::dragUpdate(double delta) { setPixels(pixels_ + (reverse_ ? delta : -delta), true); }

void ScrollPosition::dragEnd() {
  if (activity_ != Activity::drag) return;
  activity_ = Activity::idle;
  emit(kEnd, 0, true);
  isScrolling_.setValue(false);
}

ScrollPosition& ScrollController::position() const {
  if (positions_.size() != 1) throw std::logic_error("scroll controller needs exactly one attached scroll view");
  return *positions_.front().first;
}

std::vector<ScrollPosition*> ScrollController::positions() const {
  std::vector<ScrollPosition*> out;
  for (const auto& [p, sub] : positions_) out.push_back(p.get());
  return out;
}

std::shared_ptr<ScrollPosition> ScrollController::createScrollPosition(Axis axis, bool reverse) {
  return std::make_shared<ScrollPosition>(axis, reverse, initial_);
}

void ScrollController::attach(const std::shared_ptr<ScrollPosition>& p) {
  positions_.emplace_back(p, ListenerSubscription(*p, [this] { notifyListeners(); }));
}

void ScrollController::detach(const std::shared_ptr<ScrollPosition>& p) {
  positions_.erase(std::remove_if(positions_.begin(), positions_.end(), [&](auto& e) { return e.first == p; }),
                   positions_.end());
}

}  // namespace corvane::ui
