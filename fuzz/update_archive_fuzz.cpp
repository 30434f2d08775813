// Update archives on hostile bytes: whatever the zip holds, every file
// written lies below the attempt folder under one of the allowed names (no
// "..", no backslash, no `.started`, no two names differing only in case),
// stays within the size limits, and is never written twice; an archive that
// is taken holds the three required files.
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <set>

#include "app/update/windows_install_layout.h"
#include "app/update/update_archive.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

namespace {

constexpr char kRoot[] = "/attempt";
constexpr char kVersion[] = "1.4.13";
const UpdateArchiveLimits kLimits{.maxEntryBytes = 1 << 20, .maxTotalBytes = 1 << 21};

// Folders and file sizes in memory; nothing is followed or replaced.
class MemoryInstall final : public InstallFileSystem {
 public:
  std::map<std::string, EntryStatus> entries{{kRoot, EntryStatus{.type = EntryType::Directory}}};
  std::vector<std::string> created;

  std::optional<EntryStatus> status(const std::string& path) const override {
    auto it = entries.find(path);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> list(const std::string&) const override { return {}; }
  std::string readFile(const std::string& path) const override { throw FileSystemError("read", path, EIO); }
  void createExclusiveFrom(const std::string& path,
                           const std::function<std::optional<std::string_view>()>& next) override {
    place(path);
    uint64_t size = 0;
    while (auto chunk = next()) size += chunk->size();
    entries[path] = EntryStatus{.type = EntryType::File, .size = size};
    created.push_back(path);
  }
  void rename(const std::string& from, const std::string&) override { throw FileSystemError("rename", from, EIO); }
  void renameNoReplace(const std::string& from, const std::string&) override {
    throw FileSystemError("rename", from, EIO);
  }
  void removeFile(const std::string& path) override { entries.erase(path); }
  void removeDirectory(const std::string& path) override { entries.erase(path); }
  void createDirectory(const std::string& path) override {
    place(path);
    entries[path] = EntryStatus{.type = EntryType::Directory};
  }
  std::string createTempDirectory(const std::string& parent, std::string_view) override {
    throw FileSystemError("mkdtemp", parent, EIO);
  }
  std::unique_ptr<FileLock> tryLock(const std::string&) override { return nullptr; }

 private:
  void place(const std::string& path) {
    if (entries.count(path)) throw FileSystemError("exists", path, EEXIST);
    const size_t cut = path.rfind('/');
    auto parent = entries.find(path.substr(0, cut));
    if (cut == std::string::npos || parent == entries.end() || parent->second.type != EntryType::Directory) {
      throw FileSystemError("no parent", path, ENOENT);
    }
  }
};

std::string archivePath() {
  static const std::string path = "/tmp/corvane-update-archive-fuzz-" + std::to_string(::getpid()) + ".zip";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  {
    std::ofstream out(archivePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  MemoryInstall fs;
  const std::optional<std::string> error = extractUpdate(archivePath(), kRoot, kVersion, fs, kLimits);

  const std::string staging = std::string(kRoot) + "/app/" + kVersion + ".staging/";
  std::set<std::string> lowered;
  uint64_t total = 0;
  for (const std::string& path : fs.created) {
    FUZZ_CHECK(path.rfind(std::string(kRoot) + "/", 0) == 0);
    FUZZ_CHECK(path.find('\\') == std::string::npos);
    const std::string below = path.substr(sizeof kRoot);
    size_t start = 0;
    for (;;) {
      const size_t slash = below.find('/', start);
      const std::string segment = below.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      FUZZ_CHECK(!segment.empty() && segment != "." && segment != "..");
      FUZZ_CHECK(lowerAsciiName(segment) != ".started");
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    FUZZ_CHECK(below == "Corvane.exe.new" || below == "Corvane.ico.new" ||
               (path.rfind(staging, 0) == 0 && path.size() > staging.size()));
    FUZZ_CHECK(lowered.insert(lowerAsciiName(path)).second);
    const uint64_t written = fs.entries.at(path).size;
    FUZZ_CHECK(written <= kLimits.maxEntryBytes);
    total += written;
  }
  FUZZ_CHECK(total <= kLimits.maxTotalBytes);
  if (error) {
    FUZZ_CHECK(!error->empty());
  } else {
    for (const std::string& required : {std::string(kRoot) + "/Corvane.exe.new", std::string(kRoot) + "/Corvane.ico.new",
                                        staging + "corvane-desktop.exe"}) {
      FUZZ_CHECK(fs.entries.count(required) && fs.entries.at(required).type == EntryType::File);
    }
  }
  return 0;
}
