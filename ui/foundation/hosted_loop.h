// A loop driven by another event loop (a UI toolkit's), so that both run on
// one thread: the host calls pump() when the loop asks to be woken and at
// the due time it names; tasks, microtasks and timers keep the order and
// meaning they have on RealLoop.
//
//   struct MyHost : HostedLoop::Host { ... };   // wakeSoon posts an event
//   HostedLoop loop(host);
//   // in the toolkit's handler of that event, and of its timer:
//   loop.pump();
//   // around a toolkit callback that calls into the UI layer:
//   loop.runTask([&] { binding.handleFrame(); });
#pragma once

#include <atomic>
#include <optional>

#include "ui/foundation/loop.h"

namespace corvane {

class HostedLoop final : public Loop {
 public:
  class Host {
   public:
    virtual ~Host() = default;
    // Any thread: call pump() soon. The loop calls it at most once until
    // the next pump begins.
    virtual void wakeSoon() = 0;
    // Loop thread: call pump() at `due` (replaces the previous request);
    // no time: no timer is pending.
    virtual void wakeAt(std::optional<MonoTime> due) = 0;
    // Loop thread: call pump() whenever `fd` is ready to read (`read`) or
    // to write (`write`); neither: stop watching it (before it is closed).
    virtual void watchSocket(intptr_t fd, bool read, bool write) = 0;
  };

  explicit HostedLoop(Host& host, const Clock& clock = SystemClock::instance());
  ~HostedLoop() override;

  // Runs one round: tasks posted from other threads, ready sockets, due
  // timers and the tasks ready when the round began, each followed by its
  // microtasks. Work queued meanwhile asks for another round, so the host's
  // own events are handled in between.
  void pump();
  // Runs `fn` as one task of this loop: its microtasks run right after it.
  void runTask(const Task& fn);

  const Clock& clock() const override { return clock_; }

 protected:
  void workQueued(bool anyThread) override;
  void watchChanged(intptr_t fd, bool read, bool write) override;

 private:
  Host& host_;
  const Clock& clock_;
  std::atomic<bool> wakeRequested_{false};
  bool closing_ = false;
};

}  // namespace corvane
