#include "app/platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace corvane {

namespace {

[[noreturn]] void fail(const std::string& op, const std::string& path, int err = errno) {
  throw FileSystemError(op + " " + path + ": " + std::strerror(err), path, err);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

void writeAll(int fd, std::string_view data, const std::string& path) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write", path);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void syncDirectory(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

class FlockLock final : public FileLock {
 public:
  explicit FlockLock(int fd) : fd_(fd) {}
  ~FlockLock() override {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }

 private:
  int fd_;
};

std::atomic<uint64_t> tempCounter{0};

}  // namespace

LocalFileSystem& LocalFileSystem::instance() {
  static LocalFileSystem fs;
  return fs;
}

EntryType LocalFileSystem::typeOf(const std::string& path) const {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return EntryType::None;
  if (S_ISLNK(st.st_mode)) return EntryType::Link;
  if (S_ISREG(st.st_mode)) return EntryType::File;
  if (S_ISDIR(st.st_mode)) return EntryType::Directory;
  return EntryType::Other;
}

bool LocalFileSystem::exists(const std::string& path) const {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<uint64_t> LocalFileSystem::fileSize(const std::string& path) const {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

std::optional<std::string> LocalFileSystem::readFileLimited(const std::string& path, uint64_t limit) const {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    fail("open", path);
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("read", path);
    }
    if (n == 0) break;
    if (out.size() + static_cast<uint64_t>(n) > limit) {
      throw FileSystemError("read " + path + ": file is larger than " + std::to_string(limit) + " bytes", path,
                            EFBIG);
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::optional<std::string> LocalFileSystem::readFile(const std::string& path) const {
  return readFileLimited(path, UINT64_MAX);
}

void LocalFileSystem::replaceFile(const std::string& path, std::string_view data) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(nanos) + "-" +
                    std::to_string(tempCounter.fetch_add(1));
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) fail("create", tmp);
  try {
    writeAll(fd.get(), data, tmp);
    if (::fsync(fd.get()) != 0) fail("sync", tmp);
    if (::close(fd.release()) != 0) fail("close", tmp);
    if (::rename(tmp.c_str(), path.c_str()) != 0) fail("rename", path);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  syncDirectory(parentPath(path));
}

void LocalFileSystem::appendFile(const std::string& path, std::string_view data, bool durable) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (fd.get() < 0) fail("open", path);
  writeAll(fd.get(), data, path);
  if (durable && ::fsync(fd.get()) != 0) fail("sync", path);
}

void LocalFileSystem::writeFile(const std::string& path, std::string_view data) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) fail("open", path);
  writeAll(fd.get(), data, path);
}

void LocalFileSystem::createDirectories(const std::string& path) {
  if (path.empty()) return;
  std::string current;
  size_t i = 0;
  if (path[0] == '/') {
    current = "/";
    i = 1;
  }
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) {
      if (!current.empty() && current.back() != '/') current += '/';
      current.append(path, i, j - i);
      if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) fail("mkdir", current);
    }
    i = j + 1;
  }
  if (typeOf(path) != EntryType::Directory && !exists(path)) fail("mkdir", path, ENOTDIR);
}

std::vector<std::string> LocalFileSystem::list(const std::string& dir) const {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    if (errno == ENOENT || errno == ENOTDIR) return out;
    fail("list", dir);
  }
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    out.emplace_back(e->d_name);
  }
  ::closedir(d);
  return out;
}

bool LocalFileSystem::remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  if (errno == EISDIR || errno == EPERM) {
    if (::rmdir(path.c_str()) == 0) return true;
  }
  fail("remove", path);
}

void LocalFileSystem::rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) fail("rename", from);
}

void LocalFileSystem::setMode(const std::string& path, unsigned mode) {
  if (::chmod(path.c_str(), mode) != 0) fail("chmod", path);
}

std::unique_ptr<FileLock> LocalFileSystem::tryLock(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) fail("open", path);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return nullptr;
    fail("lock", path);
  }
  return std::make_unique<FlockLock>(fd.release());
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out(a);
  if (out.back() != '/') out += '/';
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  out += b;
  return out;
}

std::string parentPath(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto i = path.rfind('/');
  if (i == std::string_view::npos) return "";
  if (i == 0) return "/";
  return std::string(path.substr(0, i));
}

std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto i = path.rfind('/');
  return std::string(i == std::string_view::npos ? path : path.substr(i + 1));
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = joinPath(base && *base ? base : "/tmp", "corvane-test-XXXXXX");
  if (!::mkdtemp(tmpl.data())) fail("mkdtemp", tmpl);
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace corvane
