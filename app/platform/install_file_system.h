// The file operations of the versioned install, none of which follows a
// link: typing an entry (a link or junction is a Link, never what it points
// to), its change time and size, exclusive creation, renames that replace or
// refuse, removal of one entry, private temporary folders and the
// non-blocking exclusive lock. On Linux a symbolic link stands in for a
// junction.
//
//   LocalInstallFileSystem& fs = LocalInstallFileSystem::instance();
//   if (auto s = fs.status(root + "/current"); s && s->type == EntryType::File) ...
//   auto lock = fs.tryLock(root + "/launch-state.lock");   // null when held
//
// Failures throw FileSystemError. The interface is virtual so tests can
// make one operation fail.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/file_system.h"

namespace corvane {

struct EntryStatus {
  EntryType type = EntryType::None;
  // Nanoseconds of the last status change; zero for a link.
  int64_t changeTime = 0;
  // The entry's identity on its volume (inode); a folder deleted and made
  // again under its name within one clock tick still differs here.
  uint64_t fileId = 0;
  uint64_t size = 0;
  // The stored target of a link; empty otherwise.
  std::string linkTarget;
  bool operator==(const EntryStatus&) const = default;
};

class InstallFileSystem {
 public:
  virtual ~InstallFileSystem() = default;

  // The entry itself; none when nothing is there.
  virtual std::optional<EntryStatus> status(const std::string& path) const = 0;
  EntryType typeOf(const std::string& path) const;
  bool ordinaryFile(const std::string& path) const { return typeOf(path) == EntryType::File; }
  bool ordinaryDirectory(const std::string& path) const { return typeOf(path) == EntryType::Directory; }
  bool existsNoFollow(const std::string& path) const { return typeOf(path) != EntryType::None; }

  // Names in `dir` without following links (no "." or "..").
  virtual std::vector<std::string> list(const std::string& dir) const = 0;
  // Reads an ordinary file (a link fails).
  virtual std::string readFile(const std::string& path) const = 0;
  // Creates `path` exclusively (failing with EEXIST when anything is
  // there), writes `data` and flushes it to disk. Mode 0600. A file it
  // created is removed again when writing fails.
  virtual void createExclusive(const std::string& path, std::string_view data);
  // The same, with the content taken in chunks from `next` until it gives
  // none (a view stays valid until the next call).
  virtual void createExclusiveFrom(const std::string& path,
                                   const std::function<std::optional<std::string_view>()>& next) = 0;
  // Renames over whatever file is at `to`.
  virtual void rename(const std::string& from, const std::string& to) = 0;
  // Renames only when nothing is at `to` (EEXIST otherwise).
  virtual void renameNoReplace(const std::string& from, const std::string& to) = 0;
  // Removes a file or a link itself.
  virtual void removeFile(const std::string& path) = 0;
  // Removes an empty folder.
  virtual void removeDirectory(const std::string& path) = 0;
  // One new folder, mode 0700; fails when anything is there.
  virtual void createDirectory(const std::string& path) = 0;
  // A new private folder in `parent` named `prefix` and random letters.
  virtual std::string createTempDirectory(const std::string& parent, std::string_view prefix) = 0;
  // Opens `path` (creating it) and locks it exclusively without waiting;
  // null when another open file holds it.
  virtual std::unique_ptr<FileLock> tryLock(const std::string& path) = 0;
};

class LocalInstallFileSystem : public InstallFileSystem {
 public:
  static LocalInstallFileSystem& instance();

  std::optional<EntryStatus> status(const std::string& path) const override;
  std::vector<std::string> list(const std::string& dir) const override;
  std::string readFile(const std::string& path) const override;
  void createExclusiveFrom(const std::string& path,
                           const std::function<std::optional<std::string_view>()>& next) override;
  void rename(const std::string& from, const std::string& to) override;
  void renameNoReplace(const std::string& from, const std::string& to) override;
  void removeFile(const std::string& path) override;
  void removeDirectory(const std::string& path) override;
  void createDirectory(const std::string& path) override;
  std::string createTempDirectory(const std::string& parent, std::string_view prefix) override;
  std::unique_ptr<FileLock> tryLock(const std::string& path) override;
};

}  // namespace corvane
