// A ticker calls its callback once per frame with the time since it
// started. A muted ticker asks for no frames (its time still runs on), so
// hidden subtrees cost nothing.
//
//   Ticker t(binding, [](Duration elapsed) { ... });
//   t.start(); ... t.stop();
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "ui/foundation/lifetime.h"
#include "ui/scheduler/frame_binding.h"

namespace corvane::ui {

class Ticker {
 public:
  Ticker(FrameBinding& binding, std::function<void(Duration elapsed)> onTick)
      : binding_(binding), onTick_(std::move(onTick)) {}
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  virtual ~Ticker() { stop(); }
  void start();
  void stop();
  bool isActive() const { return active_; }
  bool muted() const { return muted_; }
  void setMuted(bool m);

 private:
  void schedule();
  void tick(Duration frameTime);
  FrameBinding& binding_;
  std::function<void(Duration)> onTick_;
  std::optional<Duration> startTime_;
  std::optional<int> callback_;
  bool active_ = false, muted_ = false;
  Lifetime lifetime_;
};

// Makes tickers for animation controllers (views' states implement it).
class TickerProvider {
 public:
  virtual ~TickerProvider() = default;
  virtual std::unique_ptr<Ticker> createTicker(std::function<void(Duration)> onTick) = 0;
};

}  // namespace corvane::ui
