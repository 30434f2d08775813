// The UI loop: the one thread that owns all application state.
//
// A frame of work is one task; after each task the microtask queue is
// drained (awaiting coroutines resume there), then due timers become tasks.
// Other threads hand results back with postFromAnyThread(), the only
// thread-safe entry point.
//
//   RealLoop loop;                       // installs itself as Loop::current()
//   Timer t = loop.startTimer(1s, [] { ... });   // cancelled when `t` dies
//   loop.run();                          // until stop()
//
// Tests use FakeLoop (fake_loop.h): the same queues on a virtual clock; a
// UI toolkit's event loop drives a HostedLoop (hosted_loop.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <queue>
#include <vector>

#include "ui/foundation/clock.h"

namespace corvane {

class Loop;
using Task = std::function<void()>;

namespace internal {
struct TimerState {
  bool cancelled = false;
  bool periodic = false;
  bool fired = false;
  Duration period{};
  MonoTime due{};
  uint64_t seq = 0;
  std::function<void(int64_t)> fn;
};
struct WatchState {
  Loop* loop = nullptr;
  intptr_t fd = -1;
  bool read = false;
  bool write = false;
  bool queued = false;
  bool running = false;
  std::function<void(bool readable, bool writable)> fn;
};
}  // namespace internal

class Loop;

// A thread-safe way to post to a loop that may already be gone: tasks posted
// after the loop's destruction are dropped. I/O threads and workers keep one.
class LoopPoster {
 public:
  struct Mailbox;
  LoopPoster() = default;
  explicit LoopPoster(std::shared_ptr<Mailbox> m) : mailbox_(std::move(m)) {}
  // False when the loop is gone (the task is dropped).
  bool post(Task task) const;

 private:
  std::shared_ptr<Mailbox> mailbox_;
};

// Handle of a one-shot or periodic timer. Cancels the timer when destroyed,
// so a member timer dies with its owner. Movable, not copyable.
class Timer {
 public:
  Timer() = default;
  explicit Timer(std::shared_ptr<internal::TimerState> s) : state_(std::move(s)) {}
  Timer(Timer&&) noexcept = default;
  Timer& operator=(Timer&& o) noexcept {
    if (this != &o) {
      cancel();
      state_ = std::move(o.state_);
    }
    return *this;
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { cancel(); }

  void cancel() {
    if (state_) {
      state_->cancelled = true;
      state_->fn = nullptr;
      state_.reset();
    }
  }
  // True while a one-shot timer has not fired or a periodic one runs.
  bool isActive() const { return state_ && !state_->cancelled && !(state_->fired && !state_->periodic); }
  // Lets the timer run without a handle (fire-and-forget).
  void detach() { state_.reset(); }

 private:
  friend class Lifetime;
  std::shared_ptr<internal::TimerState> state_;
};

// Handle of a watched socket (Loop::watchSocket). Ends the watch when
// destroyed; movable, not copyable.
class SocketWatch {
 public:
  SocketWatch() = default;
  explicit SocketWatch(std::shared_ptr<internal::WatchState> s) : state_(std::move(s)) {}
  SocketWatch(SocketWatch&&) noexcept = default;
  SocketWatch& operator=(SocketWatch&& o) noexcept {
    if (this != &o) {
      cancel();
      state_ = std::move(o.state_);
    }
    return *this;
  }
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;
  ~SocketWatch() { cancel(); }

  // Changes what the watch waits for (neither: it stays, idle).
  void want(bool read, bool write);
  void cancel();
  bool isActive() const { return state_ && state_->loop; }

 private:
  std::shared_ptr<internal::WatchState> state_;
};

class Loop {
 public:
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;
  virtual ~Loop();

  // The loop of the calling thread. Fails when the thread has none.
  static Loop& current();
  static Loop* currentOrNull();

  // Loop thread only.
  void post(Task task);
  void microtask(Task task);
  Timer startTimer(Duration delay, Task task);
  // `fn` gets how many periods passed since its last call (1, or more when
  // the loop was busy or the computer slept); the next call stays on the grid.
  Timer startPeriodic(Duration period, std::function<void(int64_t periods)> fn);

  // Calls `onReady(readable, writable)` as a task each time the loop finds
  // `fd` ready for what the watch wants (level-triggered: again while it
  // stays ready), until the handle ends; end it before closing `fd`. One
  // watch per descriptor. Not on Windows (canWatchSockets()).
  SocketWatch watchSocket(intptr_t fd, bool read, bool write, std::function<void(bool readable, bool writable)> onReady);
  static constexpr bool canWatchSockets() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
  }

  // Any thread.
  void postFromAnyThread(Task task);

  // A poster that outlives the loop safely.
  LoopPoster poster() const { return LoopPoster(mailbox_); }

  virtual const Clock& clock() const = 0;
  MonoTime now() const { return clock().now(); }

  // Runs every queued microtask now (used after a task completes).
  void drainMicrotasks();

 protected:
  explicit Loop();
  // Runs one ready task (and then its microtasks). False when none is ready.
  bool runOneReady();
  // Moves due timers (at clock().now()) to the task queue.
  void promoteDueTimers();
  // Earliest pending timer, if any.
  bool nextTimerDue(MonoTime& due);
  bool hasReadyTasks() const { return !tasks_.empty(); }
  // Moves tasks posted from other threads to the task queue.
  void takeExternal();
  // Called first by subclass destructors: later posts are dropped, and queued
  // work (and the coroutines it holds) is destroyed.
  void shutDown();
  // Work was queued (a task, microtask or timer; from any thread when
  // `anyThread`). A loop driven by another event loop wakes it here.
  virtual void workQueued(bool /*anyThread*/) {}
  // A watch began, changed or ended (neither read nor write); a loop driven
  // by another event loop watches `fd` there and calls pollSockets(zero).
  virtual void watchChanged(intptr_t /*fd*/, bool /*read*/, bool /*write*/) {}

  bool hasWatches() const { return !watches_.empty(); }
  // Waits up to `timeout` (none: without limit) for a watched socket, a
  // post from another thread or stop(), and queues the ready watches'
  // tasks. With a limit of zero it only looks. Call with `externalMutex_`
  // held in `lock`, which it releases while waiting.
  void pollSockets(std::unique_lock<std::mutex>& lock, std::optional<Duration> timeout);
  // Queues the tasks of the watches ready now, without waiting.
  void pollSocketsNow();
  // Wakes a pollSockets() wait; `externalMutex_` held.
  void wakePollLocked();

  // Guards `external_`; `externalPosted_` wakes a waiting loop.
  std::mutex externalMutex_;
  std::condition_variable externalPosted_;
  std::deque<Task> external_;

  std::deque<Task> tasks_;

 private:
  struct TimerOrder {
    bool operator()(const std::shared_ptr<internal::TimerState>& a,
                    const std::shared_ptr<internal::TimerState>& b) const {
      if (a->due != b->due) return a->due > b->due;
      return a->seq > b->seq;
    }
  };
  void clearAll();
  void closeMailbox();
  void endWatches();
  void closeWakeFd();
  void unwatch(internal::WatchState* w);
  friend class SocketWatch;
  void schedule(const std::shared_ptr<internal::TimerState>& t);
  void fire(const std::shared_ptr<internal::TimerState>& t);

  std::deque<Task> microtasks_;
  std::priority_queue<std::shared_ptr<internal::TimerState>,
                      std::vector<std::shared_ptr<internal::TimerState>>, TimerOrder>
      timers_;
  uint64_t timerSeq_ = 0;
  Loop* previous_ = nullptr;
  std::shared_ptr<LoopPoster::Mailbox> mailbox_;
  std::vector<std::shared_ptr<internal::WatchState>> watches_;
  // The descriptor that wakes a pollSockets() wait (made at its first wait);
  // guarded by externalMutex_ with the two flags.
  intptr_t wakeFd_ = -1;
  intptr_t wakeWriteFd_ = -1;
  bool pollWaiting_ = false;
  bool wakeSent_ = false;
};

}  // namespace corvane
