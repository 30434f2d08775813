#include "app/core/corvane_file_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>

#include <boost/json.hpp>

#include "app/core/home_dir.h"
#include "app/core/json_print.h"
#include "app/core/private_files.h"
#include "app/core/process_facts.h"
#include "app/core/windows_path.h"

namespace corvane {

namespace {

namespace json = boost::json;

constexpr int64_t kSupportedVersion = 1;

std::string joinStorePath(std::string_view a, std::string_view b) {
#ifdef _WIN32
  return joinWindowsPath(a, b);
#else
  return joinPath(a, b);
#endif
}

// The queue key of a folder: its absolute, lexically normal path.
std::string queueKey(const std::string& directory) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(directory, ec);
  if (ec) p = directory;
  std::string key = p.lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

struct StoreFiles {
  std::string directory;
  CorvaneFileStore::Seams seams;
  FileSystem& fs() const { return *seams.fileSystem; }
  std::string stateFile() const { return joinStorePath(directory, "state.json"); }
  std::string lockFile() const { return joinStorePath(directory, "state.lock"); }
};

// Tails of the per-folder operation queues; an entry lives while operations
// on its folder are queued or running.
std::map<std::string, Future<void>>& pathTails() {
  static std::map<std::string, Future<void>> tails;
  return tails;
}

std::map<std::string, std::unique_ptr<SerialQueue>>& synchronizedQueues() {
  static std::map<std::string, std::unique_ptr<SerialQueue>> queues;
  return queues;
}

// Marks the end of one queued operation: drops the folder's entry when this
// operation is still its tail and lets the next operation start. When the
// frame is destroyed unstarted (its loop went away), the completer is simply
// released, which frees the operations waiting behind it too.
struct QueueTurn {
  std::string key;
  Completer<void> done;
  bool started = false;
  QueueTurn(std::string k, Completer<void> d) : key(std::move(k)), done(std::move(d)) {}
  QueueTurn(const QueueTurn&) = delete;
  QueueTurn& operator=(const QueueTurn&) = delete;
  ~QueueTurn() {
    auto& tails = pathTails();
    auto it = tails.find(key);
    if (it != tails.end() && it->second.state() == done.future().state()) tails.erase(it);
    if (started && !done.isCompleted()) done.complete();
  }
};

[[noreturn]] void throwDamaged(const char* reason) { throw std::runtime_error(reason); }

// Parses a document's text; throws UnsupportedStateVersionException for a
// newer version and std::exception for any damage.
json::object parseDocument(const std::string& text) {
  boost::system::error_code ec;
  json::value root = json::parse(text, ec);
  if (ec) throwDamaged("state document is not JSON");
  if (!root.is_object()) throwDamaged("state root must be an object");
  const json::object& doc = root.get_object();
  const json::value* version = doc.if_contains("version");
  if (version && version->is_int64() && version->get_int64() > kSupportedVersion) {
    throw UnsupportedStateVersionException(version->get_int64());
  }
  if (version && version->is_uint64()) {  // only above INT64_MAX
    throw UnsupportedStateVersionException(INT64_MAX);
  }
  bool versionOne = version && ((version->is_int64() && version->get_int64() == kSupportedVersion) ||
                                (version->is_double() && version->get_double() == 1.0));
  const json::value* values = doc.if_contains("values");
  if (!versionOne || !values || !values->is_object()) throwDamaged("unsupported state document shape");
  for (const auto& member : values->get_object()) {
    if (!member.value().is_string()) throwDamaged("state values must be strings");
  }
  return values->get_object();
}

void quarantine(const StoreFiles& files) {
  FileSystem& fs = files.fs();
  std::string stamp = internal::quarantineStamp(files.seams.clock->wallNow());
  std::string target = joinStorePath(files.directory, "state.corrupt-" + stamp + ".json");
  for (int n = 1; fs.typeOf(target) != EntryType::None; ++n) {
    target = joinStorePath(files.directory, "state.corrupt-" + stamp + "-" + std::to_string(n) + ".json");
  }
  fs.rename(files.stateFile(), target);
  applyPrivateMode(fs, target, 0600);
}

json::object readDocument(const StoreFiles& files) {
  FileSystem& fs = files.fs();
  std::string path = files.stateFile();
  if (!fs.exists(path)) return {};
  try {
    auto text = fs.readFile(path);
    if (!text) return {};  // vanished between the two calls
    return parseDocument(*text);
  } catch (const UnsupportedStateVersionException&) {
    throw;
  } catch (const std::exception&) {
    // Damaged or unreadable: move it aside and go on with an empty document.
  }
  quarantine(files);
  return {};
}

void writeDocument(const StoreFiles& files, const json::object& values) {
  json::object doc;
  doc["version"] = kSupportedVersion;
  doc["values"] = values;
  std::string text = printIndentedJson(doc) + "\n";
  FileSystem& fs = files.fs();
  std::string temporary =
      joinStorePath(files.directory, ".state.json." + std::to_string(files.seams.processId) + "_" +
                                         std::to_string(uniqueMicrosSinceEpoch(*files.seams.clock)) + ".tmp");
  replaceThroughTemporary(fs, temporary, files.stateFile(), text);
  applyPrivateMode(fs, files.stateFile(), 0600);
}

// Runs `body` with the folder created and the lock file locked; the lock is
// released (and its file closed) however the body ends.
template <class Body>
auto withFileLock(const StoreFiles& files, Body& body) {
  FileSystem& fs = files.fs();
  fs.createDirectories(files.directory);
  applyPrivateMode(fs, files.directory, 0700);
  std::string lockPath = files.lockFile();
  std::unique_ptr<FileLock> lock = fs.tryLock(lockPath);
  if (!lock) {
    throw FileSystemError("lock " + lockPath + ": " + std::strerror(EWOULDBLOCK), lockPath, EWOULDBLOCK);
  }
  applyPrivateMode(fs, lockPath, 0600);
  return body(files);
}

// Queues `body` (a synchronous step over the locked folder) behind every
// earlier operation on the same folder.
template <class T, class Body>
Future<T> serialized(StoreFiles files, Body body) {
  std::string key = queueKey(files.directory);
  auto& tails = pathTails();
  auto it = tails.find(key);
  Future<void> previous = it != tails.end() ? it->second : readyVoid();
  QueueTurn turn(key, Completer<void>());
  tails.insert_or_assign(key, turn.done.future());
  co_await previous;  // never fails: tails complete without a value
  turn.started = true;
  if constexpr (std::is_void_v<T>) {
    withFileLock(files, body);
  } else {
    co_return withFileLock(files, body);
  }
}

std::string two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

std::optional<std::string> StoredValues::get(std::string_view key) const {
  for (const auto& e : entries) {
    if (e.key == key) return e.value;
  }
  return std::nullopt;
}

bool StoredValues::contains(std::string_view key) const {
  for (const auto& e : entries) {
    if (e.key == key) return true;
  }
  return false;
}

Future<StoredValues> readMany(LocalKeyValueStore& store, std::vector<std::string> keys) {
  if (auto* batch = dynamic_cast<BatchLocalKeyValueStore*>(&store)) {
    return batch->readMany(std::move(keys));
  }
  return [](LocalKeyValueStore& s, std::vector<std::string> ks) -> Future<StoredValues> {
    StoredValues out;
    for (auto& k : ks) {
      if (out.contains(k)) continue;
      auto value = co_await s.read(k);
      out.entries.push_back({k, std::move(value)});
    }
    co_return out;
  }(store, std::move(keys));
}

UnsupportedStateVersionException::UnsupportedStateVersionException(int64_t version)
    : Failure("Desktop state schema " + std::to_string(version) + " is newer than supported schema " +
                         std::to_string(kSupportedVersion) + "; refusing to overwrite it"),
      version_(version) {}

const std::string& CorvaneFileStore::directoryName() {
  static const std::string name = kViewerMode ? "viewer-app-v2" : "desktop-app-v2";
  return name;
}

std::string CorvaneFileStore::defaultDirectoryPath(const Environment* environment, std::optional<std::string> name) {
  std::string home = homeDir(environment ? *environment : Environment::process());
  return joinStorePath(joinStorePath(home, ".corvane"), name ? *name : directoryName());
}

CorvaneFileStore& CorvaneFileStore::shared() {
  static CorvaneFileStore store;
  return store;
}

CorvaneFileStore::CorvaneFileStore(std::optional<std::string> directory, Seams seams)
    : directory_(directory ? std::move(*directory) : defaultDirectoryPath()), seams_(seams) {}

std::string CorvaneFileStore::stateFile() const { return joinStorePath(directory_, "state.json"); }

Future<std::optional<std::string>> CorvaneFileStore::read(std::string key) {
  return serialized<std::optional<std::string>>(
      StoreFiles{directory_, seams_}, [key = std::move(key)](const StoreFiles& f) -> std::optional<std::string> {
        json::object values = readDocument(f);
        const json::value* v = values.if_contains(key);
        if (!v) return std::nullopt;
        return std::string(v->get_string());
      });
}

Future<void> CorvaneFileStore::write(std::string key, std::string value) {
  return serialized<void>(StoreFiles{directory_, seams_},
                          [key = std::move(key), value = std::move(value)](const StoreFiles& f) {
                            json::object values = readDocument(f);
                            values[key] = value;  // an existing key keeps its place
                            writeDocument(f, values);
                          });
}

Future<void> CorvaneFileStore::deleteKey(std::string key) {
  return serialized<void>(StoreFiles{directory_, seams_}, [key = std::move(key)](const StoreFiles& f) {
    json::object values = readDocument(f);
    auto it = values.find(key);
    if (it == values.end()) return;
    values.stable_erase(it);  // plain erase would move the last key into its place
    writeDocument(f, values);
  });
}

Future<StoredValues> CorvaneFileStore::readMany(std::vector<std::string> keys) {
  if (keys.empty()) return Future<StoredValues>::ready(StoredValues{});
  return serialized<StoredValues>(StoreFiles{directory_, seams_}, [keys = std::move(keys)](const StoreFiles& f) {
    json::object values = readDocument(f);
    StoredValues out;
    for (const auto& k : keys) {
      if (out.contains(k)) continue;
      const json::value* v = values.if_contains(k);
      out.entries.push_back({k, v ? std::optional<std::string>(std::string(v->get_string())) : std::nullopt});
    }
    return out;
  });
}

Future<std::vector<std::string>> CorvaneFileStore::keys() {
  return serialized<std::vector<std::string>>(StoreFiles{directory_, seams_}, [](const StoreFiles& f) {
    json::object values = readDocument(f);
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const auto& member : values) out.emplace_back(member.key());
    return out;
  });
}

SerialQueue& CorvaneFileStore::synchronizedBodies() {
  auto& queue = synchronizedQueues()[queueKey(directory_)];
  if (!queue) queue = std::make_unique<SerialQueue>();
  return *queue;
}

namespace internal {

size_t queuedStoreFolderCount() { return pathTails().size(); }

std::string quarantineStamp(WallTime time) {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
  int64_t seconds = micros / 1000000;
  int64_t fraction = micros % 1000000;
  if (fraction < 0) {
    fraction += 1000000;
    seconds -= 1;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char date[16];
  std::snprintf(date, sizeof date, "%04d", tm.tm_year + 1900);
  std::string out = std::string(date) + two(tm.tm_mon + 1) + two(tm.tm_mday) + "T" + two(tm.tm_hour) +
                    two(tm.tm_min) + two(tm.tm_sec);
  char frac[16];
  std::snprintf(frac, sizeof frac, "%03d", static_cast<int>(fraction / 1000));
  out += frac;
  if (fraction % 1000 != 0) {
    std::snprintf(frac, sizeof frac, "%03d", static_cast<int>(fraction % 1000));
    out += frac;
  }
  return out + "Z";
}

}  // namespace internal

}  // namespace corvane
