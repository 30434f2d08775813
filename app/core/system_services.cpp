#include "app/core/system_services.h"

#include <unistd.h>

#include <charconv>
#include <climits>

#include "app/core/corvane_file_store.h"
#include "app/core/text_pattern.h"
#include "app/core/text_units.h"
#include "app/core/uri_text.h"

namespace corvane {

namespace {

std::optional<std::string> corvaneChild(const Environment* environment, const std::string& name) {
  try {
    return CorvaneFileStore::defaultDirectoryPath(environment, name);
  } catch (...) {
    return std::nullopt;
  }
}

const FileSystem& fileSystemOr(const FileSystem* fs) { return fs ? *fs : LocalFileSystem::instance(); }

bool fileIsFresh(const FileSystem& fs, const std::string& path, WallTime now) {
  try {
    auto content = fs.readFileLimited(path, 64);
    return content && markerIsFresh(*content, now);
  } catch (...) {
    return false;
  }
}

}  // namespace

bool markerIsFresh(std::string_view content, WallTime now) {
  std::string_view t = trimWhiteSpace(content);
  int64_t millis = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), millis);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return false;
  const int64_t nowMillis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  if (millis > nowMillis) return false;
  // Subtraction of two in-range values may still overflow for far-past times.
  if (nowMillis > 0 && millis < nowMillis - INT64_MAX / 2) return false;
  return nowMillis - millis < 600000;
}

std::optional<std::string> UninstallMarker::path(const Environment* environment) {
  return corvaneChild(environment, "uninstalling");
}

bool UninstallMarker::held(const Environment* environment, const Clock& clock, const FileSystem* fs) {
  auto p = path(environment);
  return p && fileIsFresh(fileSystemOr(fs), *p, clock.wallNow());
}

std::optional<std::string> SerialPortLease::flasherDirectory(const Environment* environment) {
  const Environment& env = environment ? *environment : Environment::process();
  if (auto cache = env.get("CORVANE_FLASHER_CACHE")) return *cache;
  return corvaneChild(environment, "flasher");
}

bool SerialPortLease::heldByAnotherProcess(const Environment* environment, const Clock& clock, const FileSystem* fs) {
  static const TextPattern kLease("flashing\\.[0-9a-f]{32}");
  try {
    auto dir = flasherDirectory(environment);
    if (!dir) return false;
    const FileSystem& files = fileSystemOr(fs);
    const WallTime now = clock.wallNow();
    if (fileIsFresh(files, *dir + "/flashing", now)) return true;
    if (!files.isDirectory(*dir)) return false;
    for (const std::string& name : files.list(*dir)) {
      const std::string path = *dir + "/" + name;
      if (kLease.matches(name) && files.typeOf(path) == EntryType::File && fileIsFresh(files, path, now)) return true;
    }
  } catch (...) {
  }
  return false;
}

SystemSymbols& SystemSymbols::shared() {
  static SystemSymbols instance;
  return instance;
}

std::string SystemSymbols::keyOf(const std::string& name, double scale) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", scale);
  std::string s = buf;
  if (s.find('.') == std::string::npos && s.find('e') == std::string::npos) s += ".0";
  return name + "@16.0@" + s;
}

std::optional<std::vector<uint8_t>> SystemSymbols::drawn(const std::string& name, double scale) const {
  auto it = images_.find(keyOf(name, scale));
  return it == images_.end() ? std::nullopt : it->second;
}

std::function<Future<bool>(std::string url)>& browserOpener() {
  static std::function<Future<bool>(std::string)> opener = [](std::string) { return Future<bool>::ready(false); };
  return opener;
}

Future<bool> openInBrowser(std::string url) {
  auto uri = parseAbsoluteUri(url);
  if (!uri || !uri->hasAuthority || uri->host.empty()) return Future<bool>::ready(false);
  const std::string scheme = toLowerAscii(uri->scheme);
  if (scheme != "http" && scheme != "https") return Future<bool>::ready(false);
  return browserOpener()(std::move(url));
}

Future<bool> openOutside(std::function<Future<bool>(std::string url)> open, std::string url) {
  try {
    Future<bool> opened = open ? open(std::move(url)) : openInBrowser(std::move(url));
    co_return co_await opened;
  } catch (const std::exception&) {
    co_return false;
  }
}

std::function<Future<bool>(std::string path)>& fileRevealer() {
  static std::function<Future<bool>(std::string)> revealer = [](std::string) { return Future<bool>::ready(false); };
  return revealer;
}

Future<bool> revealFile(std::string path) { return fileRevealer()(std::move(path)); }

std::optional<std::string> localHostnameOrNull() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
  std::string_view t = trimWhiteSpace(buf);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace corvane
