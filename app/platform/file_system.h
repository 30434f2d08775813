// File operations with the exact semantics the stores and logs rely on:
// private modes (folders 0700, files 0600), whole-file replacement through a
// uniquely named temporary file and one rename, typing a path without
// following links, and an exclusive lock that a second open file (in this
// or another process) cannot take.
//
//   LocalFileSystem& fs = LocalFileSystem::instance();
//   fs.createDirectories(dir);                       // mode 0700
//   fs.replaceFile(dir + "/state.json", text);       // never torn
//   auto lock = fs.tryLock(dir + "/state.lock");     // null when held elsewhere
//
// Failures throw FileSystemError with the path and the system's reason.
// The interface is virtual so tests can inject failures around the real one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/failure.h"

namespace corvane {

class FileSystemError : public Failure {
 public:
  FileSystemError(const std::string& what, std::string path, int code)
      : Failure(what), path_(std::move(path)), code_(code) {}
  const std::string& path() const { return path_; }
  // errno value (0 when not from the system).
  int code() const { return code_; }

 private:
  std::string path_;
  int code_;
};

enum class EntryType { None, File, Directory, Link, Other };

// An exclusive lock held through one open file; released when destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The type of `path` itself (a link is Link, never what it points to).
  virtual EntryType typeOf(const std::string& path) const = 0;
  bool isFile(const std::string& path) const { return typeOf(path) == EntryType::File; }
  bool isDirectory(const std::string& path) const { return typeOf(path) == EntryType::Directory; }
  // Follows links: true when something readable is there.
  virtual bool exists(const std::string& path) const = 0;
  virtual std::optional<uint64_t> fileSize(const std::string& path) const = 0;

  // Whole content; none when the file does not exist.
  virtual std::optional<std::string> readFile(const std::string& path) const = 0;
  // Reads at most `limit` bytes; fails when the file is larger.
  virtual std::optional<std::string> readFileLimited(const std::string& path, uint64_t limit) const = 0;
  // Writes `path` through `<path>.tmp-<pid>-<nanoseconds>` and one rename,
  // with the data flushed to disk first. The temporary file is removed on
  // failure. Mode 0600.
  virtual void replaceFile(const std::string& path, std::string_view data) = 0;
  // Appends (creating with mode 0600); `durable` flushes to disk before close.
  virtual void appendFile(const std::string& path, std::string_view data, bool durable) = 0;
  // Truncates or creates, mode 0600.
  virtual void writeFile(const std::string& path, std::string_view data) = 0;

  // Creates missing folders with mode 0700.
  virtual void createDirectories(const std::string& path) = 0;
  // Names in `dir` (no "." or ".."); empty when it does not exist.
  virtual std::vector<std::string> list(const std::string& dir) const = 0;
  // Removes a file or link; false when absent.
  virtual bool remove(const std::string& path) = 0;
  virtual void rename(const std::string& from, const std::string& to) = 0;
  virtual void setMode(const std::string& path, unsigned mode) = 0;

  // Opens (creating, mode 0600) and locks `path` without waiting. Null when
  // another open file holds the lock.
  virtual std::unique_ptr<FileLock> tryLock(const std::string& path) = 0;
};

class LocalFileSystem : public FileSystem {
 public:
  static LocalFileSystem& instance();

  EntryType typeOf(const std::string& path) const override;
  bool exists(const std::string& path) const override;
  std::optional<uint64_t> fileSize(const std::string& path) const override;
  std::optional<std::string> readFile(const std::string& path) const override;
  std::optional<std::string> readFileLimited(const std::string& path, uint64_t limit) const override;
  void replaceFile(const std::string& path, std::string_view data) override;
  void appendFile(const std::string& path, std::string_view data, bool durable) override;
  void writeFile(const std::string& path, std::string_view data) override;
  void createDirectories(const std::string& path) override;
  std::vector<std::string> list(const std::string& dir) const override;
  bool remove(const std::string& path) override;
  void rename(const std::string& from, const std::string& to) override;
  void setMode(const std::string& path, unsigned mode) override;
  std::unique_ptr<FileLock> tryLock(const std::string& path) override;
};

// Path helpers for this platform ('/' on Linux).
std::string joinPath(std::string_view a, std::string_view b);
std::string parentPath(std::string_view path);
std::string baseName(std::string_view path);

// A fresh private temporary folder, removed with its content on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return joinPath(path_, name); }

 private:
  std::string path_;
};

}  // namespace corvane
