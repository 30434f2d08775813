#include "ui/gestures/recognizers.h"

#include <cmath>
#include <utility>
#include <vector>

namespace corvane::ui {
namespace {

double distance(Offset a, Offset b) { return std::hypot(a.dx - b.dx, a.dy - b.dy); }

GestureArenaManager* arenaOrNull() {
  auto* g = GestureBinding::instanceOrNull();
  return g ? &g->arena() : nullptr;
}

}  // namespace

GestureRecognizer::~GestureRecognizer() { GestureRecognizer::dispose(); }

void GestureRecognizer::addPointer(const PointerEvent& down) {
  if (!acceptsPointer(down)) return;
  toLocal_ = Transform2D::translation(down.localPosition.dx - down.position.dx, down.localPosition.dy - down.position.dy);
  startTracking(down.pointer);
}

void GestureRecognizer::dispose() {
  std::vector<int> pointers;
  for (auto& [p, _] : pointers_) pointers.push_back(p);
  for (int p : pointers) {
    stopTracking(p);
    if (auto* a = arenaOrNull()) a->resolve(p, this, GestureDisposition::rejected);
  }
}

void GestureRecognizer::startTracking(int pointer) {
  auto* g = GestureBinding::instanceOrNull();
  if (!g) return;
  pointers_[pointer] = true;
  g->addRoute(pointer, this, [this](const PointerEvent& e) {
    PointerEvent local = e;
    local.localPosition = toLocal(e.position);
    handleEvent(local);
  });
  g->arena().add(pointer, this);
}

void GestureRecognizer::stopTracking(int pointer) {
  if (!pointers_.erase(pointer)) return;
  if (auto* g = GestureBinding::instanceOrNull()) g->removeRoute(pointer, this);
}

void GestureRecognizer::resolve(int pointer, GestureDisposition d) {
  if (auto* a = arenaOrNull()) a->resolve(pointer, this, d);
}

void GestureRecognizer::resolveAll(GestureDisposition d) {
  std::vector<int> pointers;
  for (auto& [p, _] : pointers_) pointers.push_back(p);
  for (int p : pointers) resolve(p, d);
}

// --- taps

bool TapGestureRecognizer::acceptsPointer(const PointerEvent& down) const {
  if (down_) return false;
  if (down.buttons == kPrimaryButton) return onTapDown || onTapUp || onTap || onTapCancel;
  if (down.buttons == kSecondaryButton) return onSecondaryTapDown || onSecondaryTapUp || onSecondaryTap || onSecondaryTapCancel;
  return false;
}

void TapGestureRecognizer::handleEvent(const PointerEvent& e) {
  switch (e.kind) {
    case PointerEventKind::down:
      down_ = e;
      deadline_ = Loop::current().startTimer(kPressTimeout, [this] { checkDown(); });
      break;
    case PointerEventKind::move:
      if (down_ && distance(e.position, down_->position) > kTouchSlop) resolve(e.pointer, GestureDisposition::rejected);
      break;
    case PointerEventKind::up:
      up_ = e;
      stopTracking(e.pointer);
      if (won_) checkUp();
      break;
    case PointerEventKind::cancel:
      if (won_) {
        cancel();
        reset();
      } else {
        resolve(e.pointer, GestureDisposition::rejected);
      }
      break;
    default:
      break;
  }
}

void TapGestureRecognizer::acceptGesture(int pointer) {
  if (!down_ || down_->pointer != pointer) return;
  won_ = true;
  checkDown();
  if (up_) checkUp();
}

void TapGestureRecognizer::rejectGesture(int pointer) {
  if (!down_ || down_->pointer != pointer) return;
  cancel();
  reset();
}

void TapGestureRecognizer::checkDown() {
  if (sentDown_ || !down_) return;
  sentDown_ = true;
  deadline_.cancel();
  TapDetails d{down_->position, down_->localPosition, down_->buttons};
  auto& cb = down_->buttons == kSecondaryButton ? onSecondaryTapDown : onTapDown;
  if (cb) cb(d);
}

void TapGestureRecognizer::checkUp() {
  bool secondary = down_->buttons == kSecondaryButton;
  TapDetails d{up_->position, up_->localPosition, down_->buttons};
  auto up = secondary ? onSecondaryTapUp : onTapUp;
  auto tap = secondary ? onSecondaryTap : onTap;
  reset();
  if (up) up(d);
  if (tap) tap();
}

void TapGestureRecognizer::cancel() {
  if (!sentDown_) return;
  auto& cb = down_->buttons == kSecondaryButton ? onSecondaryTapCancel : onTapCancel;
  if (cb) cb();
}

void TapGestureRecognizer::reset() {
  if (down_) stopTracking(down_->pointer);
  down_.reset();
  up_.reset();
  won_ = sentDown_ = false;
  deadline_.cancel();
}

// --- double taps

bool DoubleTapGestureRecognizer::acceptsPointer(const PointerEvent& down) const {
  if (down.buttons != kPrimaryButton || !(onDoubleTap || onDoubleTapDown) || current_) return false;
  return !firstDown_ || distance(down.position, firstDown_->position) <= kDoubleTapSlop;
}

void DoubleTapGestureRecognizer::handleEvent(const PointerEvent& e) {
  switch (e.kind) {
    case PointerEventKind::down:
      current_ = e;
      if (firstDown_) {
        timeout_.cancel();
        if (onDoubleTapDown) onDoubleTapDown({e.position, e.localPosition, e.buttons});
      }
      break;
    case PointerEventKind::move:
      if (current_ && distance(e.position, current_->position) > kTouchSlop) reset();
      break;
    case PointerEventKind::up:
      if (!current_) break;
      stopTracking(e.pointer);
      if (!firstDown_) {
        // The first tap: keep its arena open until a second tap or the timeout.
        firstDown_ = current_;
        current_.reset();
        if (auto* g = GestureBinding::instanceOrNull()) g->arena().hold(e.pointer);
        timeout_ = Loop::current().startTimer(kDoubleTapTimeout, [this] { reset(); });
      } else {
        int first = firstDown_->pointer;
        firstDown_.reset();
        current_.reset();
        resolve(first, GestureDisposition::accepted);
        resolve(e.pointer, GestureDisposition::accepted);
        if (onDoubleTap) onDoubleTap();
      }
      break;
    case PointerEventKind::cancel:
      reset();
      break;
    default:
      break;
  }
}

void DoubleTapGestureRecognizer::rejectGesture(int pointer) {
  if ((firstDown_ && firstDown_->pointer == pointer) || (current_ && current_->pointer == pointer)) reset();
}

void DoubleTapGestureRecognizer::dispose() {
  reset();
  GestureRecognizer::dispose();
}

void DoubleTapGestureRecognizer::reset() {
  timeout_.cancel();
  bool secondStarted = firstDown_ && current_;
  auto first = std::exchange(firstDown_, std::nullopt);
  auto current = std::exchange(current_, std::nullopt);
  if (current) {
    stopTracking(current->pointer);
    resolve(current->pointer, GestureDisposition::rejected);
  }
  if (first) {
    resolve(first->pointer, GestureDisposition::rejected);
    if (auto* g = GestureBinding::instanceOrNull()) g->arena().release(first->pointer);
  }
  if (secondStarted && onDoubleTapCancel) onDoubleTapCancel();
}

// --- long presses

bool LongPressGestureRecognizer::acceptsPointer(const PointerEvent& down) const {
  return !down_ && down.buttons == kPrimaryButton &&
         (onLongPress || onLongPressUp || onLongPressStart || onLongPressMoveUpdate || onLongPressEnd);
}

void LongPressGestureRecognizer::handleEvent(const PointerEvent& e) {
  switch (e.kind) {
    case PointerEventKind::down:
      down_ = e;
      deadline_ = Loop::current().startTimer(kLongPressTimeout, [this] {
        pastDeadline_ = true;
        if (won_) start();
        else if (down_) resolve(down_->pointer, GestureDisposition::accepted);
      });
      break;
    case PointerEventKind::move:
      if (accepted_) {
        if (onLongPressMoveUpdate) onLongPressMoveUpdate({e.position, e.localPosition});
      } else if (down_ && distance(e.position, down_->position) > kTouchSlop) {
        resolve(e.pointer, GestureDisposition::rejected);
      }
      break;
    case PointerEventKind::up:
      if (accepted_) {
        LongPressDetails d{e.position, e.localPosition};
        auto end = onLongPressEnd;
        auto up = onLongPressUp;
        reset();
        if (end) end(d);
        if (up) up();
      } else {
        resolve(e.pointer, GestureDisposition::rejected);
      }
      break;
    case PointerEventKind::cancel:
      resolve(e.pointer, GestureDisposition::rejected);
      reset();
      break;
    default:
      break;
  }
}

void LongPressGestureRecognizer::acceptGesture(int pointer) {
  if (!down_ || down_->pointer != pointer) return;
  won_ = true;
  if (pastDeadline_) start();
}

void LongPressGestureRecognizer::start() {
  if (accepted_ || !down_) return;
  accepted_ = true;
  if (onLongPressStart) onLongPressStart({down_->position, down_->localPosition});
  if (onLongPress) onLongPress();
}

void LongPressGestureRecognizer::rejectGesture(int pointer) {
  if (down_ && down_->pointer == pointer) reset();
}

void LongPressGestureRecognizer::reset() {
  if (down_) stopTracking(down_->pointer);
  down_.reset();
  pastDeadline_ = won_ = accepted_ = false;
  deadline_.cancel();
}

// --- drags

bool DragGestureRecognizer::acceptsPointer(const PointerEvent& down) const {
  return !pointer_ && down.buttons == kPrimaryButton && (onDown || onStart || onUpdate || onEnd || onCancel);
}

double DragGestureRecognizer::along(Offset d) const {
  switch (axis_) {
    case DragAxis::horizontal: return d.dx;
    case DragAxis::vertical: return d.dy;
    case DragAxis::free: return std::hypot(d.dx, d.dy);
  }
  return 0;
}

Offset DragGestureRecognizer::project(Offset d) const {
  switch (axis_) {
    case DragAxis::horizontal: return {d.dx, 0};
    case DragAxis::vertical: return {0, d.dy};
    case DragAxis::free: return d;
  }
  return d;
}

void DragGestureRecognizer::handleEvent(const PointerEvent& e) {
  switch (e.kind) {
    case PointerEventKind::down:
      pointer_ = e.pointer;
      startPosition_ = last_ = e.position;
      pending_ = {};
      samples_ = {{e.timeStamp, e.position}};
      if (onDown) onDown({e.position, e.localPosition});
      break;
    case PointerEventKind::move: {
      Offset delta = e.position - last_;
      last_ = e.position;
      samples_.push_back({e.timeStamp, e.position});
      if (accepted_) {
        Offset p = project(delta);
        if (onUpdate && p != Offset{}) onUpdate({p, axis_ == DragAxis::free ? 0 : along(delta), e.position, e.localPosition});
      } else {
        pending_ = pending_ + delta;
        if (std::abs(along(pending_)) > kTouchSlop) resolve(e.pointer, GestureDisposition::accepted);
      }
      break;
    }
    case PointerEventKind::up:
      if (accepted_) {
        DragEndDetails d;
        // Velocity over the last 100 ms of movement.
        const Sample& last = samples_.back();
        const Sample* first = &last;
        for (auto it = samples_.rbegin(); it != samples_.rend(); ++it) {
          if (last.t - it->t > std::chrono::milliseconds(100)) break;
          first = &*it;
        }
        double dt = std::chrono::duration<double>(last.t - first->t).count();
        if (dt > 0) d.velocity = project((last.p - first->p) * (1 / dt));
        d.primaryVelocity = axis_ == DragAxis::free ? 0 : along(d.velocity);
        auto end = onEnd;
        reset();
        if (end) end(d);
      } else {
        resolve(e.pointer, GestureDisposition::rejected);
      }
      break;
    case PointerEventKind::cancel:
      if (accepted_) {
        auto cancel = onCancel;
        reset();
        if (cancel) cancel();
      } else {
        resolve(e.pointer, GestureDisposition::rejected);
      }
      break;
    default:
      break;
  }
}

void DragGestureRecognizer::acceptGesture(int pointer) {
  if (!pointer_ || *pointer_ != pointer || accepted_) return;
  accepted_ = true;
  Offset local = toLocal(startPosition_);
  if (onStart) onStart({startPosition_, local});
  Offset p = project(pending_);
  pending_ = {};
  if (onUpdate && p != Offset{}) onUpdate({p, axis_ == DragAxis::free ? 0 : along(p), last_, toLocal(last_)});
}

void DragGestureRecognizer::rejectGesture(int pointer) {
  if (!pointer_ || *pointer_ != pointer) return;
  if (onCancel && accepted_) onCancel();
  reset();
}

void DragGestureRecognizer::reset() {
  if (pointer_) stopTracking(*pointer_);
  pointer_.reset();
  accepted_ = false;
  pending_ = {};
  samples_.clear();
}

}  // namespace corvane::ui
