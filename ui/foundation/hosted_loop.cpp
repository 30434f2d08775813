#include "ui/foundation/hosted_loop.h"

namespace corvane {

HostedLoop::HostedLoop(Host& host, const Clock& clock) : host_(host), clock_(clock) {}

HostedLoop::~HostedLoop() {
  closing_ = true;
  shutDown();
}

void HostedLoop::workQueued(bool) {
  if (closing_) return;
  if (!wakeRequested_.exchange(true)) host_.wakeSoon();
}

// Also while closing: the host must let go of a socket before it is closed.
void HostedLoop::watchChanged(intptr_t fd, bool read, bool write) {
  host_.watchSocket(fd, read, write);
}

void HostedLoop::pump() {
  wakeRequested_ = false;
  takeExternal();
  if (hasWatches()) pollSocketsNow();
  promoteDueTimers();
  size_t n = tasks_.size();
  for (size_t i = 0; i < n && runOneReady(); ++i) {
  }
  drainMicrotasks();
  if (hasReadyTasks()) workQueued(false);
  MonoTime due;
  host_.wakeAt(nextTimerDue(due) ? std::optional(due) : std::nullopt);
}

void HostedLoop::runTask(const Task& fn) {
  drainMicrotasks();
  fn();
  drainMicrotasks();
}

}  // namespace corvane
