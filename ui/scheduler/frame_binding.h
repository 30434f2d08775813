// Frames and the application's lifecycle.
//
// A frame runs when one was requested (scheduleFrame) and the vsync arrives:
// transient callbacks (animations) get the frame time, then the persistent
// callbacks run the build, layout and paint phases (installed by the view
// binding), then the post-frame callbacks run once each, in the order they
// were added, and the phase returns to idle. Work requested during a frame
// lands in the next one.
//
//   binding.addPostFrameCallback([] { ... });
//   co_await binding.endOfFrame();          // "after the next frame"
//   binding.addObserver(this);              // lifecycle, exit requests, settings
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ui/foundation/future.h"
#include "ui/scheduler/platform_dispatcher.h"

namespace corvane::ui {

enum class SchedulerPhase { idle, transientCallbacks, build, layout, paint, postFrameCallbacks };

// One frame's timings on the loop's clock: the frame began (the vsync),
// its build (build, layout, paint) ran, and the host rasterised its picture.
struct FrameTimings {
  MonoTime vsyncStart{};
  MonoTime buildStart{};
  MonoTime buildFinish{};
  MonoTime rasterStart{};
  MonoTime rasterFinish{};
};
enum class AppExitResponse { exit, cancel };

// Receives lifecycle changes, exit requests and platform setting changes.
class BindingObserver {
 public:
  virtual ~BindingObserver() = default;
  virtual void didChangeAppLifecycleState(AppLifecycleState) {}
  // Every observer is asked; the application exits when all answer exit.
  virtual Future<AppExitResponse> didRequestAppExit() { return Future<AppExitResponse>::ready(AppExitResponse::exit); }
  virtual void didChangePlatformBrightness() {}
  virtual void didChangeTextScaleFactor() {}
  virtual void didChangeAccessibilityFeatures() {}
  virtual void didChangeLocales() {}
  virtual void didChangeMetrics() {}
};

class FrameBinding {
 public:
  FrameBinding();
  FrameBinding(const FrameBinding&) = delete;
  FrameBinding& operator=(const FrameBinding&) = delete;
  virtual ~FrameBinding();

  PlatformDispatcher& platform() { return platform_; }
  SchedulerPhase phase() const { return phase_; }

  // Frames.
  void scheduleFrame();
  bool hasScheduledFrame() const { return frameScheduled_; }
  // Asks for a frame when one is needed (idle or after the post-frame phase).
  void ensureVisualUpdate();
  // Runs one frame at the loop's current time (the vsync handler).
  void handleFrame();
  // Requests the vsync that calls handleFrame(); the default waits 16 ms on
  // the current loop. Tests replace it to drive frames themselves.
  std::function<void()> requestVsync;
  // An animation's per-frame callback; gets the frame's time since the first frame.
  int scheduleFrameCallback(std::function<void(Duration)> cb);
  void cancelFrameCallback(int id);
  void addPersistentFrameCallback(std::function<void(Duration)> cb);
  // Runs once after the current (or next) frame; does not request a frame.
  void addPostFrameCallback(std::function<void()> cb);
  // Completes after the next frame; requests one.
  Future<void> endOfFrame();
  // Completes after the first frame that produced a picture was handed to the screen.
  Future<void> firstFrameRasterized() const { return firstFrame_.future(); }
  void markFirstFrameRasterized();
  int64_t frameCount() const { return frames_; }
  // The host rasterised the last frame's picture between these times; the
  // frame's timings then go to the timing listeners. A picture shown
  // without a frame (an expose) reports nothing.
  void frameRasterized(MonoTime start, MonoTime finish);
  // Gets each finished frame's timings (in batches); the id removes it.
  int addTimingsCallback(std::function<void(const std::vector<FrameTimings>&)> cb);
  void removeTimingsCallback(int id);
  void setPhase(SchedulerPhase p) { phase_ = p; }

  // Lifecycle and exit.
  std::optional<AppLifecycleState> lifecycleState() const { return lifecycle_; }
  void handleAppLifecycleStateChanged(AppLifecycleState s);
  void addObserver(BindingObserver* o);
  void removeObserver(BindingObserver* o);
  // Asks every observer at once and waits for all answers; exit only when
  // all say exit. A failing observer's failure is passed on after the others
  // have answered.
  Future<AppExitResponse> handleRequestAppExit();

 protected:
  std::vector<BindingObserver*> observersSnapshot() const;

 private:
  PlatformDispatcher platform_;
  SchedulerPhase phase_ = SchedulerPhase::idle;
  bool frameScheduled_ = false;
  std::map<int, std::function<void(Duration)>> transient_;
  std::vector<std::function<void(Duration)>> persistent_;
  std::vector<std::function<void()>> postFrame_;
  Completer<void> firstFrame_;
  bool firstFrameDone_ = false;
  std::optional<MonoTime> firstFrameTime_;
  int64_t frames_ = 0;
  int nextCallbackId_ = 0;
  // The last frame's build, waiting for its raster.
  std::optional<FrameTimings> unrasterized_;
  std::map<int, std::function<void(const std::vector<FrameTimings>&)>> timings_;
  Timer vsyncTimer_;
  std::optional<AppLifecycleState> lifecycle_;
  std::vector<BindingObserver*> observers_;
};

}  // namespace corvane::ui
