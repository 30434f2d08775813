#include "ui/foundation/loop.h"

#include <stdexcept>

#include "ui/foundation/fake_loop.h"
#include "ui/foundation/real_loop.h"

namespace corvane {

namespace {
thread_local Loop* tCurrent = nullptr;
}

struct LoopPoster::Mailbox {
  std::mutex mutex;
  Loop* loop = nullptr;
};

bool LoopPoster::post(Task task) const {
  if (!mailbox_) return false;
  std::lock_guard lock(mailbox_->mutex);
  if (!mailbox_->loop) return false;
  mailbox_->loop->postFromAnyThread(std::move(task));
  return true;
}

Loop::Loop() : previous_(tCurrent), mailbox_(std::make_shared<LoopPoster::Mailbox>()) {
  mailbox_->loop = this;
  tCurrent = this;
}

Loop::~Loop() {
  closeMailbox();
  endWatches();
  closeWakeFd();
  if (tCurrent == this) tCurrent = previous_;
}

void Loop::closeMailbox() {
  std::lock_guard lock(mailbox_->mutex);
  mailbox_->loop = nullptr;
}

Loop& Loop::current() {
  if (!tCurrent) throw std::logic_error("no loop on this thread");
  return *tCurrent;
}

Loop* Loop::currentOrNull() { return tCurrent; }

void Loop::post(Task task) {
  tasks_.push_back(std::move(task));
  workQueued(false);
}

void Loop::microtask(Task task) {
  microtasks_.push_back(std::move(task));
  workQueued(false);
}

void Loop::schedule(const std::shared_ptr<internal::TimerState>& t) {
  t->seq = ++timerSeq_;
  timers_.push(t);
  workQueued(false);
}

Timer Loop::startTimer(Duration delay, Task task) {
  auto t = std::make_shared<internal::TimerState>();
  t->due = now() + (delay < Duration::zero() ? Duration::zero() : delay);
  t->fn = [task = std::move(task)](int64_t) { task(); };
  schedule(t);
  return Timer(t);
}

Timer Loop::startPeriodic(Duration period, std::function<void(int64_t)> fn) {
  if (period <= Duration::zero()) throw std::invalid_argument("period must be positive");
  auto t = std::make_shared<internal::TimerState>();
  t->periodic = true;
  t->period = period;
  t->due = now() + period;
  t->fn = std::move(fn);
  schedule(t);
  return Timer(t);
}

void Loop::drainMicrotasks() {
  while (!microtasks_.empty()) {
    Task m = std::move(microtasks_.front());
    microtasks_.pop_front();
    m();
  }
}

bool Loop::runOneReady() {
  drainMicrotasks();
  if (tasks_.empty()) return false;
  Task t = std::move(tasks_.front());
  tasks_.pop_front();
  t();
  drainMicrotasks();
  return true;
}

void Loop::fire(const std::shared_ptr<internal::TimerState>& t) {
  if (t->cancelled || !t->fn) return;
  int64_t periods = 1;
  if (t->periodic) {
    MonoTime n = now();
    // Count every period boundary passed, and keep the next one on the grid.
    periods = 1 + (n - t->due) / t->period;
    t->due += t->period * periods;
    schedule(t);
  } else {
    t->fired = true;
  }
  auto fn = t->periodic ? t->fn : std::move(t->fn);
  fn(periods);
}

void Loop::promoteDueTimers() {
  MonoTime n = now();
  while (!timers_.empty()) {
    auto top = timers_.top();
    if (top->cancelled) {
      timers_.pop();
      continue;
    }
    if (top->due > n) break;
    timers_.pop();
    // Each timer runs as its own task, in due order.
    tasks_.push_back([this, top] { fire(top); });
  }
}

bool Loop::nextTimerDue(MonoTime& due) {
  while (!timers_.empty() && timers_.top()->cancelled) timers_.pop();
  if (timers_.empty()) return false;
  due = timers_.top()->due;
  return true;
}

void Loop::clearAll() {
  // Destroying queued work can destroy coroutine frames, which may queue
  // more; repeat until empty.
  while (!tasks_.empty() || !microtasks_.empty() || !timers_.empty()) {
    std::deque<Task> tasks;
    tasks.swap(tasks_);
    std::deque<Task> micro;
    micro.swap(microtasks_);
    decltype(timers_) timers;
    timers.swap(timers_);
    while (!timers.empty()) {
      auto t = timers.top();
      timers.pop();
      t->fn = nullptr;
    }
  }
}

void Loop::postFromAnyThread(Task task) {
  {
    std::lock_guard lock(externalMutex_);
    external_.push_back(std::move(task));
    wakePollLocked();
  }
  externalPosted_.notify_all();
  workQueued(true);
}

void Loop::takeExternal() {
  std::lock_guard lock(externalMutex_);
  while (!external_.empty()) {
    tasks_.push_back(std::move(external_.front()));
    external_.pop_front();
  }
}

void Loop::shutDown() {
  closeMailbox();
  {
    std::lock_guard lock(externalMutex_);
    external_.clear();
  }
  endWatches();
  clearAll();
}

// ---------------------------------------------------------------- RealLoop

RealLoop::~RealLoop() { shutDown(); }

void RealLoop::stop() {
  {
    std::lock_guard lock(externalMutex_);
    stopRequested_ = true;
    wakePollLocked();
  }
  externalPosted_.notify_all();
}

void RealLoop::run() {
  // A stop() that came before run() ends it at once; each stop ends one run.
  struct Rearm {
    RealLoop* self;
    ~Rearm() {
      std::lock_guard lock(self->externalMutex_);
      self->stopRequested_ = false;
    }
  } rearm{this};
  for (;;) {
    takeExternal();
    promoteDueTimers();
    // Run what is ready now; new work posted meanwhile waits for the next
    // round so timers and other threads are not starved.
    size_t n = tasks_.size();
    for (size_t i = 0; i < n && !stopRequested_.load(std::memory_order_relaxed) && runOneReady(); ++i) {
    }
    drainMicrotasks();
    std::unique_lock lock(externalMutex_);
    if (stopRequested_) return;
    if (!external_.empty() || !tasks_.empty()) {
      // Busy: still look at the sockets each round, so they are not starved.
      if (hasWatches()) pollSockets(lock, Duration::zero());
      continue;
    }
    MonoTime due;
    const bool timed = nextTimerDue(due);
    if (hasWatches()) {
      if (timed && due <= now()) continue;
      pollSockets(lock, timed ? std::optional<Duration>(due - now()) : std::nullopt);
      continue;
    }
    if (timed) {
      Duration wait = due - now();
      if (wait > Duration::zero()) {
        externalPosted_.wait_for(lock, wait, [this] { return stopRequested_ || !external_.empty(); });
      }
    } else {
      externalPosted_.wait(lock, [this] { return stopRequested_ || !external_.empty(); });
    }
    if (stopRequested_) return;
  }
}

// ---------------------------------------------------------------- FakeLoop

FakeLoop::~FakeLoop() { shutDown(); }

bool FakeLoop::runUntil(const std::function<bool()>& done, Duration realTimeout) {
  auto deadline = std::chrono::steady_clock::now() + realTimeout;
  for (;;) {
    // Sockets are looked at by the wait below.
    runReady(false);
    if (done()) return true;
    std::unique_lock lock(externalMutex_);
    if (hasWatches()) {
      if (!external_.empty()) continue;
      auto left = deadline - std::chrono::steady_clock::now();
      if (left <= Duration::zero()) return done();
      pollSockets(lock, std::chrono::duration_cast<Duration>(left));
      continue;
    }
    if (!externalPosted_.wait_until(lock, deadline, [this] { return !external_.empty(); })) return done();
  }
}


void FakeLoop::runUntilIdle() { runReady(true); }

void FakeLoop::runReady(bool lookAtSockets) {
  for (;;) {
    takeExternal();
    promoteDueTimers();
    if (!runOneReady()) {
      takeExternal();
      promoteDueTimers();
      if (lookAtSockets && !hasReadyTasks() && hasWatches()) pollSocketsNow();
      if (!hasReadyTasks()) return;
    }
  }
}

void FakeLoop::advance(Duration d) {
  MonoTime end = now() + d;
  runUntilIdle();
  MonoTime due;
  while (nextTimerDue(due) && due <= end) {
    if (due > now()) clock_.advance(due - now());
    runUntilIdle();
  }
  if (end > now()) clock_.advance(end - now());
  runUntilIdle();
}

void FakeLoop::jump(Duration d) {
  clock_.advance(d);
  runUntilIdle();
}

}  // namespace corvane
