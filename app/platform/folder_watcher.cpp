#include "app/platform/folder_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "app/platform/file_system.h"
#include "ui/foundation/loop.h"

namespace corvane {
namespace {

// What the reader thread and the loop share; the loop side drops events
// once the watch is gone.
struct WatchState {
  std::function<void(const FolderEvent&)> onEvent;
  std::function<void(std::string)> onLost;
  bool open = true;  // loop thread only
};

class InotifyWatch final : public FolderWatch {
 public:
  InotifyWatch(std::string folder, int fd, int stopFd, std::shared_ptr<WatchState> state, LoopPoster poster)
      : folder_(std::move(folder)), fd_(fd), stopFd_(stopFd), state_(std::move(state)) {
    reader_ = std::thread([this, poster] { read(poster); });
  }
  ~InotifyWatch() override {
    state_->open = false;
    uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
    reader_.join();
    ::close(fd_);
    ::close(stopFd_);
  }

 private:
  void deliver(const LoopPoster& poster, std::vector<FolderEvent> events, std::optional<std::string> lost) {
    poster.post([state = state_, events = std::move(events), lost = std::move(lost)] {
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

  void read(LoopPoster poster) {
    alignas(inotify_event) char buf[16384];
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        deliver(poster, {}, std::string(std::strerror(errno)));
        return;
      }
      if (fds[1].revents) return;
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        deliver(poster, {}, std::string(std::strerror(errno)));
        return;
      }
      std::vector<FolderEvent> events;
      std::optional<std::string> lost;
      std::map<uint32_t, std::size_t> movedFrom;  // cookie -> index in events
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + e->len;
        std::string path = e->len ? joinPath(folder_, e->name) : folder_;
        bool dir = e->mask & IN_ISDIR;
        if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          lost = "the folder " + folder_ + " went away";
        } else if (e->mask & IN_Q_OVERFLOW) {
          events.push_back({FolderEvent::Kind::modify, folder_, true, {}});
        } else if (e->mask & IN_MOVED_FROM) {
          movedFrom[e->cookie] = events.size();
          events.push_back({FolderEvent::Kind::move, path, dir, {}});
        } else if (e->mask & IN_MOVED_TO) {
          if (auto it = movedFrom.find(e->cookie); it != movedFrom.end()) events[it->second].destination = path;
          else events.push_back({FolderEvent::Kind::create, path, dir, {}});
        } else if (e->mask & IN_CREATE) {
          events.push_back({FolderEvent::Kind::create, path, dir, {}});
        } else if (e->mask & IN_DELETE) {
          events.push_back({FolderEvent::Kind::remove, path, dir, {}});
        } else if (e->mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) {
          events.push_back({FolderEvent::Kind::modify, path, dir, {}});
        }
      }
      // A move out of the folder is its entry's deletion.
      for (FolderEvent& e : events)
        if (e.kind == FolderEvent::Kind::move && !e.destination) e.kind = FolderEvent::Kind::remove;
      bool stop = lost.has_value();
      deliver(poster, std::move(events), std::move(lost));
      if (stop) return;
    }
  }

  std::string folder_;
  int fd_;
  int stopFd_;
  std::shared_ptr<WatchState> state_;
  std::thread reader_;
};

}  // namespace

std::unique_ptr<FolderWatch> InotifyFolderWatcher::watch(const std::string& folder,
                                                         std::function<void(const FolderEvent&)> onEvent,
                                                         std::function<void(std::string error)> onLost) {
  int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) throw FileSystemError("watch " + folder + ": " + std::strerror(errno), folder, errno);
  uint32_t mask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (::inotify_add_watch(fd, folder.c_str(), mask) < 0) {
    int err = errno;
    ::close(fd);
    throw FileSystemError("watch " + folder + ": " + std::strerror(err), folder, err);
  }
  int stopFd = ::eventfd(0, EFD_CLOEXEC);
  if (stopFd < 0) {
    int err = errno;
    ::close(fd);
    throw FileSystemError("watch " + folder + ": " + std::strerror(err), folder, err);
  }
  auto state = std::make_shared<WatchState>(WatchState{std::move(onEvent), std::move(onLost)});
  return std::make_unique<InotifyWatch>(folder, fd, stopFd, std::move(state), Loop::current().poster());
}

}  // namespace corvane
