// Downloads a media file from an agent's machine in 128 KiB chunks into a
// private preview cache and gives the local path to open.
//
//   auto token = std::make_shared<MediaDownloadCancellation>();
//   RemoteMediaDownloader downloader(stateFolder);
//   std::string path = co_await downloader.download(token, onProgress, fetch);
//
// `fetch(offset, revision)` asks the daemon for one chunk (the revision is
// none for the first and the first chunk's for the rest). Foreseen failures
// throw RemoteMediaException with the sentence to show; a cancelled token
// ends the download with RemoteMediaCancelled. A failed download leaves no
// folder behind; finished ones stay until a later download prunes them
// (after a day, or when the cache would pass 1 GiB).
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/remote_media_failure.h"
#include "ui/foundation/async.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

// One report of a running download. `filename` is empty and `total` none
// while the first chunk is awaited.
struct RemoteMediaProgress {
  std::string filename;
  int64_t received = 0;
  std::optional<int64_t> total;
  bool operator==(const RemoteMediaProgress&) const = default;
};

// The cancellation token of one link opening, held by a shared_ptr that the
// opener and the download share; lives on the UI loop.
class MediaDownloadCancellation : public std::enable_shared_from_this<MediaDownloadCancellation> {
 public:
  bool cancelled() const { return cancelled_; }
  // Marks the token cancelled and wakes every wait once; later calls do
  // nothing.
  void cancel();
  // Throws RemoteMediaCancelled once cancelled.
  void check() const;
  // Completes with `op`'s result, or fails with RemoteMediaCancelled as soon
  // as the token is (or becomes) cancelled, whichever comes first.
  template <class T>
  Future<T> wait(Future<T> op);

  // How many waits are registered (for tests).
  size_t waiting() const { return wakes_.size(); }

 private:
  uint64_t addWake(std::function<void()> wake);
  void removeWake(uint64_t id) { wakes_.erase(id); }

  bool cancelled_ = false;
  uint64_t nextWake_ = 0;
  std::map<uint64_t, std::function<void()>> wakes_;
};

// One validated chunk reply.
struct RemoteMediaChunk {
  std::string filename;
  int64_t totalBytes = 0;
  std::string revision;
  std::string bytes;

  static constexpr int64_t kChunkBytes = 131072;
  static constexpr int64_t kMaxBytes = 536870912;
  static constexpr const char* kInvalid =
      "This machine returned an invalid media preview. Update its Corvane CLI and try again.";
  static constexpr const char* kChanged =
      "The file changed while downloading. Wait for it to finish generating and try again.";
  static constexpr const char* kIncomplete = "The media download was incomplete. Try again.";

  // Validates `reply` as the chunk at `offset` (against `first` for every
  // chunk after the first); throws RemoteMediaException.
  static RemoteMediaChunk parse(const boost::json::object& reply, int64_t offset,
                                const RemoteMediaChunk* first = nullptr);
};

// The name a downloaded file is saved under: characters other systems refuse
// become "_", and a name over 200 bytes becomes "preview" and its extension.
std::string mediaPreviewFileName(const std::string& filename);

// Deletes finished preview folders in `cacheFolder`, oldest first, that are
// older than a day or while the cache with `incomingBytes` passes 1 GiB.
// Folders being written are never touched; file-system failures end the
// pruning silently.
void pruneMediaPreviews(const std::string& cacheFolder, int64_t incomingBytes, WallTime now);

class RemoteMediaDownloader {
 public:
  using Fetch =
      std::function<Future<boost::json::object>(int64_t offset, const std::optional<std::string>& revision)>;
  using Progress = std::function<void(const RemoteMediaProgress&)>;

  static constexpr const char* kCacheRefused = "The preview cache is not accessible.";
  static constexpr const char* kCouldNotSave =
      "Could not save this preview. Check available disk space and try again.";
  static constexpr int kBatch = 4;
  static constexpr int64_t kCacheBytes = 1073741824;
  static constexpr int64_t kMaxAgeSeconds = 86400;

  // `stateFolder` is the per-user state folder; the cache is its
  // `media-previews` folder. `now` defaults to the loop's wall clock.
  explicit RemoteMediaDownloader(std::string stateFolder, std::function<WallTime()> now = {});

  std::string cacheFolder() const;
  // The downloader itself need not outlive the download.
  Future<std::string> download(std::shared_ptr<MediaDownloadCancellation> token, Progress progress,
                               Fetch fetch);

 private:
  std::string stateFolder_;
  std::function<WallTime()> now_;
};

template <class T>
Future<T> MediaDownloadCancellation::wait(Future<T> op) {
  if (cancelled_) {
    op.ignore();
    return Future<T>::failed(RemoteMediaCancelled());
  }
  Completer<T> out;
  uint64_t id = addWake([out]() mutable {
    if (!out.isCompleted()) out.fail(RemoteMediaCancelled());
  });
  op.onComplete([self = weak_from_this(), id, out, op]() mutable {
    if (auto token = self.lock()) token->removeWake(id);
    if (out.isCompleted()) {
      op.ignore();
      return;
    }
    completeFrom(out, op);
  });
  return out.future();
}

}  // namespace corvane
