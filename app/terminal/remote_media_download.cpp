#include "app/terminal/remote_media_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "app/e2ee/base64.h"
#include "app/terminal/terminal_json_fields.h"
#include "app/terminal/terminal_links.h"
#include "ui/foundation/async.h"
#include "ui/foundation/loop.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

constexpr std::string_view kPreviewPrefix = "preview-";
constexpr std::string_view kPartName = "download.part";

// Download folders being written by any pane right now.
std::set<std::string>& mediaActiveFolders() {
  static std::set<std::string> folders;
  return folders;
}

[[noreturn]] void mediaFail(const char* sentence) { throw RemoteMediaException(sentence); }

// Code points of UTF-8 text (continuation bytes are not counted).
size_t mediaCodePoints(std::string_view s) {
  return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

bool mediaNameAllowed(std::string_view name) {
  size_t n = mediaCodePoints(name);
  if (n < 1 || n > 255) return false;
  for (char c : name) {
    auto b = uint8_t(c);
    if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F) return false;
  }
  return isMediaPath(name);
}

bool mediaRevisionValid(std::string_view r) {
  return r.size() == 64 && std::all_of(r.begin(), r.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::optional<int64_t> mediaModifiedSeconds(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return int64_t(st.st_mtim.tv_sec);
}

// A new folder in `parent` named "preview-" and random letters.
std::string mediaMakeFolder(const std::string& parent) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937_64 gen(seed());
  std::uniform_int_distribution<size_t> pick(0, sizeof(kLetters) - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(kPreviewPrefix);
    for (int i = 0; i < 12; ++i) name += kLetters[pick(gen)];
    std::string path = parent + "/" + name;
    if (::mkdir(path.c_str(), 0700) == 0) return path;
    if (errno != EEXIST) break;
  }
  mediaFail(RemoteMediaDownloader::kCouldNotSave);
}

// The open download.part of one download.
class MediaPartFile {
 public:
  explicit MediaPartFile(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    if (fd_ < 0) mediaFail(RemoteMediaDownloader::kCouldNotSave);
  }
  MediaPartFile(const MediaPartFile&) = delete;
  MediaPartFile& operator=(const MediaPartFile&) = delete;
  ~MediaPartFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  void append(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) mediaFail(RemoteMediaDownloader::kCouldNotSave);
      bytes.remove_prefix(size_t(n));
    }
  }
  void close() {
    int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) mediaFail(RemoteMediaDownloader::kCouldNotSave);
  }

 private:
  int fd_;
};

}  // namespace

void MediaDownloadCancellation::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  auto wakes = std::exchange(wakes_, {});
  for (auto& [id, wake] : wakes) wake();
}

void MediaDownloadCancellation::check() const {
  if (cancelled_) throw RemoteMediaCancelled();
}

uint64_t MediaDownloadCancellation::addWake(std::function<void()> wake) {
  uint64_t id = nextWake_++;
  wakes_.emplace(id, std::move(wake));
  return id;
}

RemoteMediaChunk RemoteMediaChunk::parse(const json::object& reply, int64_t offset, const RemoteMediaChunk* first) {
  const json::value* media = reply.if_contains("media");
  auto at = terminalJsonInteger(reply, "offset");
  auto total = terminalJsonInteger(reply, "totalBytes");
  const json::string* name = terminalJsonText(reply, "filename");
  const json::string* revision = terminalJsonText(reply, "revision");
  const json::string* content = terminalJsonText(reply, "contentBase64");
  if (!media || !media->is_bool() || !media->as_bool() || at != offset || !name ||
      !mediaNameAllowed(std::string_view(*name)) || !total || *total < 1 || *total > kMaxBytes ||
      *total <= offset || !revision || !mediaRevisionValid(std::string_view(*revision)) || !content ||
      content->size() % 4 != 0) {
    mediaFail(kInvalid);
  }
  RemoteMediaChunk chunk;
  chunk.filename = std::string(*name);
  chunk.totalBytes = *total;
  chunk.revision = std::string(*revision);
  if (first && (chunk.totalBytes != first->totalBytes || chunk.revision != first->revision ||
                chunk.filename != first->filename)) {
    mediaFail(kChanged);
  }
  const auto expected = size_t(std::min(chunk.totalBytes - offset, kChunkBytes));
  if (content->size() != (expected + 2) / 3 * 4) mediaFail(kIncomplete);
  auto bytes = base64Decode(std::string_view(*content));
  if (!bytes || bytes->size() != expected) mediaFail(kIncomplete);
  chunk.bytes.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return chunk;
}

std::string mediaPreviewFileName(const std::string& filename) {
  std::string name = filename;
  for (char& c : name) {
    if (std::string_view(":*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  if (name.size() > 200) {
    size_t dot = name.rfind('.');
    name = "preview" + (dot == std::string::npos ? std::string() : name.substr(dot));
  }
  return name;
}

void pruneMediaPreviews(const std::string& cacheFolder, int64_t incomingBytes, WallTime now) {
  struct Folder {
    std::string path;
    int64_t size = 0;
    int64_t modified = 0;
  };
  std::vector<Folder> folders;
  std::error_code ec;
  for (fs::directory_iterator it(cacheFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::string name = entry.path().filename().string();
    std::string path = entry.path().string();
    if (!name.starts_with(kPreviewPrefix) || mediaActiveFolders().contains(path)) continue;
    if (entry.symlink_status(ec).type() != fs::file_type::directory || ec) {
      if (ec) return;
      continue;
    }
    Folder folder{.path = path};
    for (fs::directory_iterator in(path, ec); !ec && in != end; in.increment(ec)) {
      if (in->symlink_status(ec).type() == fs::file_type::regular && !ec) folder.size += int64_t(in->file_size(ec));
      if (ec) return;
    }
    if (ec) return;
    auto modified = mediaModifiedSeconds(path);
    if (!modified) return;
    folder.modified = *modified;
    folders.push_back(std::move(folder));
  }
  if (ec) return;
  std::stable_sort(folders.begin(), folders.end(),
                   [](const Folder& a, const Folder& b) { return a.modified < b.modified; });
  int64_t total = incomingBytes;
  for (const Folder& f : folders) total += f.size;
  const int64_t cutoff =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() -
      RemoteMediaDownloader::kMaxAgeSeconds;
  for (const Folder& f : folders) {
    if (f.modified < cutoff || total > RemoteMediaDownloader::kCacheBytes) {
      fs::remove_all(f.path, ec);
      if (ec) return;
      total -= f.size;
    }
  }
}

RemoteMediaDownloader::RemoteMediaDownloader(std::string stateFolder, std::function<WallTime()> now)
    : stateFolder_(std::move(stateFolder)), now_(std::move(now)) {
  if (!now_) now_ = [] { return Loop::current().clock().wallNow(); };
}

std::string RemoteMediaDownloader::cacheFolder() const { return stateFolder_ + "/media-previews"; }

Future<std::string> RemoteMediaDownloader::download(std::shared_ptr<MediaDownloadCancellation> token,
                                                    Progress progress, Fetch fetch) {
  // The downloader may be gone before the download ends.
  const std::string cache = cacheFolder();
  const std::function<WallTime()> now = now_;
  token->check();
  json::object firstReply = co_await token->wait(fetch(0, std::nullopt));
  const RemoteMediaChunk first = RemoteMediaChunk::parse(firstReply, 0);
  firstReply = {};

  token->check();
  std::error_code ec;
  if (fs::symlink_status(cache, ec).type() == fs::file_type::symlink) mediaFail(kCacheRefused);
  fs::create_directories(cache, ec);
  if (ec || fs::symlink_status(cache, ec).type() != fs::file_type::directory) mediaFail(kCouldNotSave);
  pruneMediaPreviews(cache, first.totalBytes, now());

  token->check();
  const std::string folder = mediaMakeFolder(cache);
  mediaActiveFolders().insert(folder);
  std::exception_ptr failure;
  std::string finished;
  {
    std::unique_ptr<MediaPartFile> part;
    try {
      part = std::make_unique<MediaPartFile>(folder + "/" + std::string(kPartName));
      int64_t received = 0;
      auto write = [&](const std::string& bytes) {
        token->check();
        part->append(bytes);
        token->check();
        received += int64_t(bytes.size());
        if (progress) progress({.filename = first.filename, .received = received, .total = first.totalBytes});
      };
      write(first.bytes);
      for (int64_t offset = RemoteMediaChunk::kChunkBytes; offset < first.totalBytes;) {
        token->check();
        std::vector<int64_t> offsets;
        std::vector<Future<json::object>> replies;
        for (; offsets.size() < size_t(kBatch) && offset < first.totalBytes; offset += RemoteMediaChunk::kChunkBytes) {
          offsets.push_back(offset);
          replies.push_back(fetch(offset, first.revision));
        }
        std::vector<json::object> batch = co_await token->wait(whenAll(std::move(replies)));
        for (size_t i = 0; i < batch.size(); ++i) {
          RemoteMediaChunk chunk = RemoteMediaChunk::parse(batch[i], offsets[i], &first);
          batch[i] = {};
          write(chunk.bytes);
        }
      }
      token->check();
      part->close();
      token->check();
      const std::string target = folder + "/" + mediaPreviewFileName(first.filename);
      if (::rename((folder + "/" + std::string(kPartName)).c_str(), target.c_str()) != 0) mediaFail(kCouldNotSave);
      token->check();
      finished = target;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  mediaActiveFolders().erase(folder);
  if (failure) {
    fs::remove_all(folder, ec);
    std::rethrow_exception(failure);
  }
  co_return finished;
}

}  // namespace corvane
