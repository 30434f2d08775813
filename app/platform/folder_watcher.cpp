#include "app/platform/folder_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "app/platform/file_system.h"
#include "ui/foundation/loop.h"

namespace corvane {
namespace {

// One watch's callbacks; the loop side drops events once it is gone.
struct WatchState {
  std::string folder;
  std::function<void(const FolderEvent&)> onEvent;
  std::function<void(std::string)> onLost;
  LoopPoster poster;
  bool open = true;  // loop thread only
};

}  // namespace

// The one inotify instance and reader thread of a watcher, shared by its
// watches; it ends when the watcher and every watch are gone.
class InotifyFolderWatcher::Core {
 public:
  Core() = default;
  ~Core() {
    if (!reader_.joinable()) return;
    uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
    reader_.join();
    ::close(fd_);
    ::close(stopFd_);
  }

  // The watch descriptor of the folder's new watch.
  int add(const std::shared_ptr<WatchState>& state) {
    std::lock_guard lock(mutex_);
    if (endedError_) {
      throw FileSystemError("watch " + state->folder + ": " + std::strerror(endedError_), state->folder, endedError_);
    }
    start();
    const uint32_t mask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM |
                          IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    const int wd = ::inotify_add_watch(fd_, state->folder.c_str(), mask);
    if (wd < 0) {
      const int err = errno;
      throw FileSystemError("watch " + state->folder + ": " + std::strerror(err), state->folder, err);
    }
    watches_[wd].push_back(state);
    return wd;
  }

  void remove(int wd, const std::shared_ptr<WatchState>& state) {
    std::lock_guard lock(mutex_);
    auto it = watches_.find(wd);
    if (it == watches_.end()) return;
    std::erase(it->second, state);
    if (it->second.empty()) {
      watches_.erase(it);
      ::inotify_rm_watch(fd_, wd);
    }
  }

 private:
  // Under the lock.
  void start() {
    if (reader_.joinable()) return;
    fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ < 0) throw FileSystemError(std::string("watch: ") + std::strerror(errno), "", errno);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
      const int err = errno;
      ::close(fd_);
      throw FileSystemError(std::string("watch: ") + std::strerror(err), "", err);
    }
    reader_ = std::thread([this] { read(); });
  }

  static void deliver(const std::shared_ptr<WatchState>& state, std::vector<FolderEvent> events,
                      std::optional<std::string> lost) {
    state->poster.post([state, events = std::move(events), lost = std::move(lost)] {
      for (const FolderEvent& e : events) {
        if (!state->open) return;
        state->onEvent(e);
      }
      if (lost && state->open) {
        state->open = false;
        state->onLost(*lost);
      }
    });
  }

  // Every watch's share of one read.
  struct Batch {
    std::vector<FolderEvent> events;
    std::map<uint32_t, std::size_t> movedFrom;  // cookie -> index in events
    std::optional<std::string> lost;
  };

  void failAll(int err) {
    const std::string why = std::strerror(err);
    std::lock_guard lock(mutex_);
    endedError_ = err;  // the reader is gone: later watches could never hear
    for (auto& [wd, states] : watches_)
      for (const auto& s : states) deliver(s, {}, why);
    watches_.clear();
  }

  void read() {
    alignas(inotify_event) char buf[16384];
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        failAll(errno);
        return;
      }
      if (fds[1].revents) return;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        failAll(errno);
        return;
      }
      std::lock_guard lock(mutex_);
      std::map<int, Batch> batches;
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + e->len;
        if (e->mask & IN_Q_OVERFLOW) {
          for (auto& [wd, states] : watches_)
            batches[wd].events.push_back({FolderEvent::Kind::modify, states.front()->folder, true, {}});
          continue;
        }
        auto it = watches_.find(e->wd);
        if (it == watches_.end()) continue;  // removed meanwhile
        const std::string& folder = it->second.front()->folder;
        Batch& b = batches[e->wd];
        const std::string path = e->len ? joinPath(folder, e->name) : folder;
        const bool dir = e->mask & IN_ISDIR;
        if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          b.lost = "the folder " + folder + " went away";
        } else if (e->mask & IN_MOVED_FROM) {
          b.movedFrom[e->cookie] = b.events.size();
          b.events.push_back({FolderEvent::Kind::move, path, dir, {}});
        } else if (e->mask & IN_MOVED_TO) {
          if (auto m = b.movedFrom.find(e->cookie); m != b.movedFrom.end()) b.events[m->second].destination = path;
          else b.events.push_back({FolderEvent::Kind::create, path, dir, {}});
        } else if (e->mask & IN_CREATE) {
          b.events.push_back({FolderEvent::Kind::create, path, dir, {}});
        } else if (e->mask & IN_DELETE) {
          b.events.push_back({FolderEvent::Kind::remove, path, dir, {}});
        } else if (e->mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) {
          b.events.push_back({FolderEvent::Kind::modify, path, dir, {}});
        }
      }
      for (auto& [wd, b] : batches) {
        auto it = watches_.find(wd);
        if (it == watches_.end()) continue;
        // A move out of the folder is its entry's deletion.
        for (FolderEvent& e : b.events)
          if (e.kind == FolderEvent::Kind::move && !e.destination) e.kind = FolderEvent::Kind::remove;
        for (const auto& s : it->second) deliver(s, b.events, b.lost);
        if (b.lost) {
          watches_.erase(it);
          ::inotify_rm_watch(fd_, wd);
        }
      }
    }
  }

  std::mutex mutex_;
  int fd_ = -1;
  int stopFd_ = -1;
  int endedError_ = 0;  // the reader's failure, once it ended on one
  std::map<int, std::vector<std::shared_ptr<WatchState>>> watches_;
  std::thread reader_;
};

namespace {

class InotifyWatch final : public FolderWatch {
 public:
  InotifyWatch(std::shared_ptr<InotifyFolderWatcher::Core> core, int wd, std::shared_ptr<WatchState> state)
      : core_(std::move(core)), wd_(wd), state_(std::move(state)) {}
  ~InotifyWatch() override {
    state_->open = false;
    core_->remove(wd_, state_);
  }

 private:
  std::shared_ptr<InotifyFolderWatcher::Core> core_;
  int wd_;
  std::shared_ptr<WatchState> state_;
};

}  // namespace

InotifyFolderWatcher::InotifyFolderWatcher() : core_(std::make_shared<Core>()) {}
InotifyFolderWatcher::~InotifyFolderWatcher() = default;

std::unique_ptr<FolderWatch> InotifyFolderWatcher::watch(const std::string& folder,
                                                         std::function<void(const FolderEvent&)> onEvent,
                                                         std::function<void(std::string error)> onLost) {
  auto state = std::make_shared<WatchState>(
      WatchState{folder, std::move(onEvent), std::move(onLost), Loop::current().poster()});
  const int wd = core_->add(state);
  return std::make_unique<InotifyWatch>(core_, wd, std::move(state));
}

}  // namespace corvane
