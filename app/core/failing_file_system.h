// A local file system that can be told to fail chosen operations, for tests
// of what the stores do when the disk refuses them.
//
//   FailingFileSystem fs;
//   fs.failWhen = [](std::string_view op, const std::string& path) { return op == "rename"; };
#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/file_system.h"

namespace corvane {

class FailingFileSystem final : public LocalFileSystem {
 public:
  // Asked before each changing operation ("append", "rename", "setMode",
  // "mkdir", "remove", "lock", "read"); true makes it throw FileSystemError(EIO).
  std::function<bool(std::string_view op, const std::string& path)> failWhen;
  // Every operation asked about, as "op path".
  mutable std::vector<std::string> log;

  std::optional<std::string> readFile(const std::string& path) const override {
    check("read", path);
    return LocalFileSystem::readFile(path);
  }
  void appendFile(const std::string& path, std::string_view data, bool durable) override {
    check("append", path);
    LocalFileSystem::appendFile(path, data, durable);
  }
  void rename(const std::string& from, const std::string& to) override {
    check("rename", from);
    LocalFileSystem::rename(from, to);
  }
  void setMode(const std::string& path, unsigned mode) override {
    check("setMode", path);
    LocalFileSystem::setMode(path, mode);
  }
  void createDirectories(const std::string& path) override {
    check("mkdir", path);
    LocalFileSystem::createDirectories(path);
  }
  bool remove(const std::string& path) override {
    check("remove", path);
    return LocalFileSystem::remove(path);
  }
  std::unique_ptr<FileLock> tryLock(const std::string& path) override {
    check("lock", path);
    return LocalFileSystem::tryLock(path);
  }

 private:
  void check(std::string_view op, const std::string& path) const {
    log.push_back(std::string(op) + " " + path);
    if (failWhen && failWhen(op, path)) {
      throw FileSystemError(std::string(op) + " " + path + ": injected failure", path, EIO);
    }
  }
};

}  // namespace corvane
