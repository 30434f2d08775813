// Non-recursive change notification of one folder: creations,
// modifications, deletions and moves (with their destination) of its
// entries, delivered on the loop that asked for the watch.
//
//   auto watch = InotifyFolderWatcher().watch(dir, [](const FolderEvent& e) { ... },
//                                             [](std::string why) { ... });
//   // events stop when `watch` is destroyed
//
// A watch that dies (its folder deleted or moved, the system refusing
// more) reports once through `onLost` and then stays silent.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

struct FolderEvent {
  enum class Kind { create, modify, remove, move };
  Kind kind = Kind::modify;
  std::string path;
  bool isFolder = false;
  std::optional<std::string> destination;  // moves only
};

class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
};

class FolderWatcher {
 public:
  virtual ~FolderWatcher() = default;
  // Fails with FileSystemError when the folder cannot be watched.
  virtual std::unique_ptr<FolderWatch> watch(const std::string& folder, std::function<void(const FolderEvent&)> onEvent,
                                             std::function<void(std::string error)> onLost) = 0;
};

// Linux inotify: one instance and one reader thread for all the watches
// of a watcher, started with the first; each watch's events are posted to
// the loop that asked for it. Watches may outlive the watcher.
class InotifyFolderWatcher final : public FolderWatcher {
 public:
  class Core;
  InotifyFolderWatcher();
  ~InotifyFolderWatcher() override;
  std::unique_ptr<FolderWatch> watch(const std::string& folder, std::function<void(const FolderEvent&)> onEvent,
                                     std::function<void(std::string error)> onLost) override;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace corvane
