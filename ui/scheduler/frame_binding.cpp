#include "ui/scheduler/frame_binding.h"

#include <algorithm>

namespace corvane::ui {

FrameBinding::FrameBinding() {
  requestVsync = [this] { vsyncTimer_ = Loop::current().startTimer(16ms, [this] { handleFrame(); }); };
  platform_.onPlatformBrightnessChanged = [this] {
    for (BindingObserver* o : observersSnapshot()) o->didChangePlatformBrightness();
  };
  platform_.onTextScaleFactorChanged = [this] {
    for (BindingObserver* o : observersSnapshot()) o->didChangeTextScaleFactor();
  };
  platform_.onAccessibilityFeaturesChanged = [this] {
    for (BindingObserver* o : observersSnapshot()) o->didChangeAccessibilityFeatures();
  };
  platform_.onLocaleChanged = [this] {
    for (BindingObserver* o : observersSnapshot()) o->didChangeLocales();
  };
  platform_.onMetricsChanged = [this] {
    for (BindingObserver* o : observersSnapshot()) o->didChangeMetrics();
  };
}

FrameBinding::~FrameBinding() = default;

void FrameBinding::scheduleFrame() {
  if (frameScheduled_) return;
  frameScheduled_ = true;
  if (requestVsync) requestVsync();
}

void FrameBinding::ensureVisualUpdate() {
  if (phase_ == SchedulerPhase::idle || phase_ == SchedulerPhase::postFrameCallbacks) scheduleFrame();
}

int FrameBinding::scheduleFrameCallback(std::function<void(Duration)> cb) {
  int id = ++nextCallbackId_;
  transient_[id] = std::move(cb);
  scheduleFrame();
  return id;
}

void FrameBinding::cancelFrameCallback(int id) { transient_.erase(id); }

void FrameBinding::addPersistentFrameCallback(std::function<void(Duration)> cb) { persistent_.push_back(std::move(cb)); }

void FrameBinding::addPostFrameCallback(std::function<void()> cb) { postFrame_.push_back(std::move(cb)); }

Future<void> FrameBinding::endOfFrame() {
  Completer<void> done;
  addPostFrameCallback([done]() mutable { done.complete(); });
  scheduleFrame();
  return done.future();
}

void FrameBinding::markFirstFrameRasterized() {
  if (firstFrameDone_) return;
  firstFrameDone_ = true;
  firstFrame_.complete();
}

void FrameBinding::handleFrame() {
  frameScheduled_ = false;
  vsyncTimer_.cancel();
  MonoTime now = Loop::current().now();
  if (!firstFrameTime_) firstFrameTime_ = now;
  Duration stamp = now - *firstFrameTime_;
  ++frames_;
  phase_ = SchedulerPhase::transientCallbacks;
  auto transient = std::move(transient_);
  transient_.clear();
  for (auto& [id, cb] : transient) cb(stamp);
  const MonoTime buildStart = Loop::current().now();
  for (auto& cb : persistent_) cb(stamp);
  unrasterized_ = FrameTimings{now, buildStart, Loop::current().now(), {}, {}};
  phase_ = SchedulerPhase::postFrameCallbacks;
  auto post = std::move(postFrame_);
  postFrame_.clear();
  for (auto& cb : post) cb();
  phase_ = SchedulerPhase::idle;
}

void FrameBinding::frameRasterized(MonoTime start, MonoTime finish) {
  if (!unrasterized_) return;
  FrameTimings t = *unrasterized_;
  unrasterized_.reset();
  t.rasterStart = start;
  t.rasterFinish = finish;
  const std::vector<FrameTimings> batch{t};
  std::vector<std::function<void(const std::vector<FrameTimings>&)>> listeners;
  for (const auto& [id, cb] : timings_) listeners.push_back(cb);
  for (const auto& cb : listeners) cb(batch);
}

int FrameBinding::addTimingsCallback(std::function<void(const std::vector<FrameTimings>&)> cb) {
  int id = ++nextCallbackId_;
  timings_[id] = std::move(cb);
  return id;
}

void FrameBinding::removeTimingsCallback(int id) { timings_.erase(id); }

void FrameBinding::handleAppLifecycleStateChanged(AppLifecycleState s) {
  if (lifecycle_ == s) return;
  lifecycle_ = s;
  for (BindingObserver* o : observersSnapshot()) o->didChangeAppLifecycleState(s);
}

void FrameBinding::addObserver(BindingObserver* o) {
  if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void FrameBinding::removeObserver(BindingObserver* o) { std::erase(observers_, o); }

std::vector<BindingObserver*> FrameBinding::observersSnapshot() const { return observers_; }

Future<AppExitResponse> FrameBinding::handleRequestAppExit() {
  std::vector<Future<AppExitResponse>> answers;
  for (BindingObserver* o : observersSnapshot()) answers.push_back(o->didRequestAppExit());
  AppExitResponse result = AppExitResponse::exit;
  std::exception_ptr failure;
  for (auto& a : answers) {
    try {
      if (co_await a == AppExitResponse::cancel) result = AppExitResponse::cancel;
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

}  // namespace corvane::ui
