// The per-user state document: string values under flat keys in one
// `state.json` per folder, shared by every small store of the application.
//
//   CorvaneFileStore& store = CorvaneFileStore::shared();
//   co_await store.write("app_alert_sounds", "on");
//   std::optional<std::string> v = co_await store.read("app_alert_sounds");
//
// Operations on one folder run one at a time in the order asked, across all
// store objects on it; each holds an exclusive lock on `state.lock` so a
// second process fails at once instead of waiting. Rewrites go through a
// temporary file and one rename; a damaged document is renamed aside to
// `state.corrupt-<stamp>.json`; a document of a newer version is refused and
// left untouched. Loop thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/environment.h"
#include "app/platform/failure.h"
#include "app/platform/file_system.h"
#include "ui/foundation/async.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

// Several keys read at once: each requested key once, in the order first
// requested, with its value or none.
struct StoredValue {
  std::string key;
  std::optional<std::string> value;
  bool operator==(const StoredValue&) const = default;
};
struct StoredValues {
  std::vector<StoredValue> entries;
  // The value under `key`; none when absent or not requested.
  std::optional<std::string> get(std::string_view key) const;
  bool contains(std::string_view key) const;
};

// The key-value interface every feature store is written against.
class LocalKeyValueStore {
 public:
  virtual ~LocalKeyValueStore() = default;
  // The value of `key`, or none when absent.
  virtual Future<std::optional<std::string>> read(std::string key) = 0;
  virtual Future<void> write(std::string key, std::string value) = 0;
  // Removes `key`; nothing is rewritten when it was absent.
  virtual Future<void> deleteKey(std::string key) = 0;
};

// A store that reads several keys in one go.
class BatchLocalKeyValueStore {
 public:
  virtual ~BatchLocalKeyValueStore() = default;
  virtual Future<StoredValues> readMany(std::vector<std::string> keys) = 0;
};

// A store whose read-modify-write bodies run one at a time.
class SynchronizedLocalKeyValueStore {
 public:
  virtual ~SynchronizedLocalKeyValueStore() = default;
  virtual SerialQueue& synchronizedBodies() = 0;
};

// Reads `keys` through the store's batch read, or one by one when it has none.
Future<StoredValues> readMany(LocalKeyValueStore& store, std::vector<std::string> keys);

// Runs the asynchronous `body` (a read-modify-write on `store`) so that it
// does not interleave with other synchronized bodies on the same store; on a
// store without that capability it just runs it. Bodies must not nest.
template <class F>
auto synchronized(LocalKeyValueStore& store, F body) -> decltype(body()) {
  if (auto* s = dynamic_cast<SynchronizedLocalKeyValueStore*>(&store)) {
    return s->synchronizedBodies().run(std::move(body));
  }
  return body();
}

// A document written by a newer version of the program.
class UnsupportedStateVersionException : public Failure {
 public:
  explicit UnsupportedStateVersionException(int64_t version);
  int64_t version() const { return version_; }

 private:
  int64_t version_;
};

// What the file stores touch; tests replace them.
struct StoreSeams {
  FileSystem* fileSystem = &LocalFileSystem::instance();
  // Wall time for temporary-file names and quarantine stamps.
  const Clock* clock = &SystemClock::instance();
  int processId = Environment::process().processId();
};

class CorvaneFileStore final : public LocalKeyValueStore,
                               public BatchLocalKeyValueStore,
                               public SynchronizedLocalKeyValueStore {
 public:
  using Seams = StoreSeams;

  // The last name of the default store folder ("desktop-app-v2").
  static const std::string& directoryName();
  // The home folder joined with ".corvane" and `name` (directoryName() when
  // none); `environment` replaces the process environment for the home
  // lookup. Throws HomeDirError without a home folder.
  static std::string defaultDirectoryPath(const Environment* environment = nullptr,
                                          std::optional<std::string> name = std::nullopt);
  // The one store on the default folder, made on first use.
  static CorvaneFileStore& shared();

  // A store on `directory` (default: defaultDirectoryPath()). Touches no file;
  // throws HomeDirError when no folder is given and there is no home folder.
  explicit CorvaneFileStore(std::optional<std::string> directory = std::nullopt, Seams seams = Seams());

  const std::string& directory() const { return directory_; }
  std::string stateFile() const;

  Future<std::optional<std::string>> read(std::string key) override;
  Future<void> write(std::string key, std::string value) override;
  Future<void> deleteKey(std::string key) override;
  // An empty list is answered at once without touching the disk.
  Future<StoredValues> readMany(std::vector<std::string> keys) override;
  // Every key of the document, in document order.
  Future<std::vector<std::string>> keys();

  SerialQueue& synchronizedBodies() override;

 private:
  std::string directory_;
  Seams seams_;
};

namespace internal {
// Folders with queued or running operations (for tests of the queue's upkeep).
size_t queuedStoreFolderCount();
// The quarantine stamp of `time`: its UTC ISO 8601 text with milliseconds (and
// microseconds when not zero) without the characters that are not ASCII
// letters or digits, e.g. 20250301T094512123456Z.
std::string quarantineStamp(WallTime time);
}  // namespace internal

}  // namespace corvane
