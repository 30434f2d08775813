// The portable part, and the operations where the program does not run on
// Windows (the Windows build uses win/install_file_system_native.cpp).
#include "app/platform/install_file_system.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#endif

namespace corvane {

EntryType InstallFileSystem::typeOf(const std::string& path) const {
  try {
    auto s = status(path);
    return s ? s->type : EntryType::None;
  } catch (const FileSystemError&) {
    return EntryType::None;
  }
}

void InstallFileSystem::createExclusive(const std::string& path, std::string_view data) {
  bool given = false;
  createExclusiveFrom(path, [&]() -> std::optional<std::string_view> {
    if (given) return std::nullopt;
    given = true;
    return data;
  });
}

#ifndef _WIN32
namespace {

[[noreturn]] void failInstall(const std::string& op, const std::string& path, int err = errno) {
  throw FileSystemError(op + " " + path + ": " + std::strerror(err), path, err);
}

EntryType typeOfMode(mode_t m) {
  if (S_ISREG(m)) return EntryType::File;
  if (S_ISDIR(m)) return EntryType::Directory;
  if (S_ISLNK(m)) return EntryType::Link;
  return EntryType::Other;
}

}  // namespace

LocalInstallFileSystem& LocalInstallFileSystem::instance() {
  static LocalInstallFileSystem fs;
  return fs;
}

std::optional<EntryStatus> LocalInstallFileSystem::status(const std::string& path) const {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    failInstall("lstat", path);
  }
  EntryStatus out;
  out.type = typeOfMode(st.st_mode);
  out.size = static_cast<uint64_t>(st.st_size);
  out.fileId = static_cast<uint64_t>(st.st_ino);
  if (out.type == EntryType::Link) {
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) failInstall("readlink", path);
    target.resize(static_cast<size_t>(n));
    out.linkTarget = std::move(target);
  } else {
    out.changeTime = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  }
  return out;
}

std::vector<std::string> LocalInstallFileSystem::list(const std::string& dir) const {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) failInstall("open", dir);
  DIR* d = ::fdopendir(fd);
  if (!d) {
    int err = errno;
    ::close(fd);
    failInstall("opendir", dir, err);
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(d);
  return names;
}

std::string LocalInstallFileSystem::readFile(const std::string& path) const {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) failInstall("open", path);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      failInstall("read", path, err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

void LocalInstallFileSystem::createExclusiveFrom(const std::string& path,
                                                 const std::function<std::optional<std::string_view>()>& next) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) failInstall("create", path);
  bool closed = false;
  auto abandon = [&](const char* op, int err) {
    closed = true;
    ::close(fd);
    ::unlink(path.c_str());
    failInstall(op, path, err);
  };
  try {
    while (auto chunk = next()) {
      const char* p = chunk->data();
      size_t left = chunk->size();
      while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
          if (errno == EINTR) continue;
          abandon("write", errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
      }
    }
  } catch (...) {
    if (!closed) {
      ::close(fd);
      ::unlink(path.c_str());
    }
    throw;
  }
  if (::fsync(fd) != 0) abandon("fsync", errno);
  if (::close(fd) != 0) failInstall("close", path);
}

void LocalInstallFileSystem::rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) failInstall("rename", from + " to " + to);
}

void LocalInstallFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    failInstall("rename", from + " to " + to);
  }
}

void LocalInstallFileSystem::removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) failInstall("unlink", path);
}

void LocalInstallFileSystem::removeDirectory(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) failInstall("rmdir", path);
}

void LocalInstallFileSystem::createDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) failInstall("mkdir", path);
}

std::string LocalInstallFileSystem::createTempDirectory(const std::string& parent, std::string_view prefix) {
  std::string pattern = joinPath(parent, std::string(prefix) + "XXXXXX");
  if (!::mkdtemp(pattern.data())) failInstall("mkdtemp", pattern);
  return pattern;
}

std::unique_ptr<FileLock> LocalInstallFileSystem::tryLock(const std::string& path) {
  return LocalFileSystem::instance().tryLock(path);
}
#endif

}  // namespace corvane
