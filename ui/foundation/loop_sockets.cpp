// Socket watches of the loop: the loop thread waits in poll() on the watched
// descriptors and one wake-up descriptor, so a reply on a socket reaches the
// UI thread without another thread in between.
#include <algorithm>
#include <stdexcept>

#include "ui/foundation/loop.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/eventfd.h>
#endif
#endif

namespace corvane {

namespace {

#ifndef _WIN32
// The wake-up descriptors: one eventfd, or a pipe's two ends.
struct WakeFds {
  int read = -1;
  int write = -1;
};

WakeFds makeWakeFds() {
#ifdef __linux__
  int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("could not make the loop's wake-up descriptor");
  return {fd, fd};
#else
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("could not make the loop's wake-up descriptor");
  for (int fd : fds) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return {fds[0], fds[1]};
#endif
}

void signalWake(intptr_t fd) {
#ifdef __linux__
  uint64_t one = 1;
#else
  char one = 1;
#endif
  [[maybe_unused]] auto n = ::write(static_cast<int>(fd), &one, sizeof one);
}

void drainWake(intptr_t fd) {
  char buffer[64];
  while (::read(static_cast<int>(fd), buffer, sizeof buffer) > 0) {
  }
}
#endif

}  // namespace

void SocketWatch::want(bool read, bool write) {
  if (!isActive() || (state_->read == read && state_->write == write)) return;
  state_->read = read;
  state_->write = write;
  state_->loop->watchChanged(state_->fd, read, write);
}

void SocketWatch::cancel() {
  if (!state_) return;
  if (state_->loop) state_->loop->unwatch(state_.get());
  state_.reset();
}

SocketWatch Loop::watchSocket(intptr_t fd, bool read, bool write, std::function<void(bool, bool)> onReady) {
  if (!canWatchSockets()) throw std::logic_error("this loop cannot watch sockets");
  for (const auto& w : watches_) {
    if (w->fd == fd) throw std::logic_error("the socket is watched already");
  }
  auto w = std::make_shared<internal::WatchState>();
  w->loop = this;
  w->fd = fd;
  w->read = read;
  w->write = write;
  w->fn = std::move(onReady);
  watches_.push_back(w);
  watchChanged(fd, read, write);
  return SocketWatch(w);
}

void Loop::unwatch(internal::WatchState* w) {
  for (auto it = watches_.begin(); it != watches_.end(); ++it) {
    if (it->get() != w) continue;
    auto keep = std::move(*it);
    watches_.erase(it);
    keep->loop = nullptr;
    // A callback that ends its own watch keeps its captures until it returns.
    if (!keep->running) keep->fn = nullptr;
    watchChanged(keep->fd, false, false);
    return;
  }
}

void Loop::endWatches() {
  auto watches = std::move(watches_);
  watches_.clear();
  for (auto& w : watches) {
    w->loop = nullptr;
    if (!w->running) w->fn = nullptr;
    watchChanged(w->fd, false, false);
  }
}

void Loop::wakePollLocked() {
#ifndef _WIN32
  if (!pollWaiting_ || wakeSent_) return;
  wakeSent_ = true;
  signalWake(wakeWriteFd_);
#endif
}

void Loop::pollSocketsNow() {
  std::unique_lock lock(externalMutex_);
  pollSockets(lock, Duration::zero());
}

void Loop::pollSockets(std::unique_lock<std::mutex>& lock, std::optional<Duration> timeout) {
#ifdef _WIN32
  (void)timeout;
  lock.unlock();
#else
  const bool waits = !timeout || *timeout > Duration::zero();
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<internal::WatchState>> polled;
  fds.reserve(watches_.size() + 1);
  polled.reserve(watches_.size());
  for (const auto& w : watches_) {
    if (!w->read && !w->write) continue;
    short events = static_cast<short>((w->read ? POLLIN : 0) | (w->write ? POLLOUT : 0));
    fds.push_back({static_cast<int>(w->fd), events, 0});
    polled.push_back(w);
  }
  if (waits) {
    if (wakeFd_ < 0) {
      WakeFds made = makeWakeFds();
      wakeFd_ = made.read;
      wakeWriteFd_ = made.write;
    }
    fds.push_back({static_cast<int>(wakeFd_), POLLIN, 0});
    pollWaiting_ = true;
  }
  lock.unlock();
  timespec limit{};
  timespec* limitPtr = nullptr;
  if (timeout) {
    auto ns = std::max<int64_t>(0, timeout->count());
    limit.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    limitPtr = &limit;
  }
  int ready = fds.empty() ? 0 : ::ppoll(fds.data(), fds.size(), limitPtr, nullptr);
  if (waits) {
    std::lock_guard relock(externalMutex_);
    pollWaiting_ = false;
    wakeSent_ = false;
  }
  if (ready <= 0) return;
  if (waits && fds.back().revents) drainWake(wakeFd_);
  for (size_t i = 0; i < polled.size(); ++i) {
    short got = fds[i].revents;
    if (!got) continue;
    auto& w = polled[i];
    if (!w->loop || w->queued) continue;
    // Errors and hang-ups show as ready, so the callback meets them in its
    // read or write.
    const bool failed = got & (POLLERR | POLLHUP | POLLNVAL);
    const bool readable = w->read && ((got & POLLIN) || failed);
    const bool writable = w->write && ((got & POLLOUT) || failed);
    if (!readable && !writable) continue;
    w->queued = true;
    tasks_.push_back([weak = std::weak_ptr<internal::WatchState>(w), readable, writable] {
      auto s = weak.lock();
      if (!s) return;
      s->queued = false;
      if (!s->loop || !s->fn) return;
      struct Running {
        internal::WatchState& s;
        explicit Running(internal::WatchState& st) : s(st) { s.running = true; }
        ~Running() {
          s.running = false;
          if (!s.loop) s.fn = nullptr;
        }
      } running{*s};
      s->fn(readable && s->read, writable && s->write);
    });
  }
#endif
}

void Loop::closeWakeFd() {
#ifndef _WIN32
  if (wakeWriteFd_ >= 0 && wakeWriteFd_ != wakeFd_) ::close(static_cast<int>(wakeWriteFd_));
  if (wakeFd_ >= 0) ::close(static_cast<int>(wakeFd_));
  wakeFd_ = wakeWriteFd_ = -1;
#endif
}

}  // namespace corvane
