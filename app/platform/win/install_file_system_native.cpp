// LocalInstallFileSystem on Windows. Every entry is opened with
// FILE_FLAG_OPEN_REPARSE_POINT, so a junction or a symbolic link is typed
// and removed as itself and never followed; renames go through MoveFileExW
// with write-through, the lock is LockFileEx on one byte without waiting.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "app/platform/install_file_system.h"
#include "app/platform/win/utf16_text.h"

namespace corvane {

namespace {

// Reparse data as FSCTL_GET_REPARSE_POINT returns it, for the two kinds
// whose target we report (junctions and symbolic links).
struct ReparseHeader {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  WORD substituteOffset;
  WORD substituteLength;
  WORD printOffset;
  WORD printLength;
};
constexpr DWORD kTagMountPoint = 0xA0000003;
constexpr DWORD kTagSymlink = 0xA000000C;
constexpr size_t kMaxReparseData = 16 * 1024;

int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

[[noreturn]] void failInstall(const std::string& op, const std::string& path, DWORD error = GetLastError()) {
  throw FileSystemError(op + " " + path + ": Windows error " + std::to_string(error), path, errnoOf(error));
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE h_;
};

HANDLE openNoFollow(const std::string& path, DWORD access) {
  return CreateFileW(utf16FromUtf8(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::string reparseTarget(HANDLE h) {
  std::string buf(kMaxReparseData, '\0');
  DWORD got = 0;
  if (!DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buf.data(), static_cast<DWORD>(buf.size()), &got,
                       nullptr) ||
      got < sizeof(ReparseHeader)) {
    return {};
  }
  ReparseHeader head;
  std::memcpy(&head, buf.data(), sizeof head);
  size_t pathStart = sizeof head;
  if (head.tag == kTagSymlink) {
    pathStart += sizeof(ULONG);  // the symbolic link's flags
  } else if (head.tag != kTagMountPoint) {
    return {};
  }
  const size_t offset = pathStart + head.printOffset;
  if (head.printLength == 0 || offset + head.printLength > got) {
    const size_t sub = pathStart + head.substituteOffset;
    if (sub + head.substituteLength > got) return {};
    return utf8FromUtf16(reinterpret_cast<const wchar_t*>(buf.data() + sub), head.substituteLength / sizeof(wchar_t));
  }
  return utf8FromUtf16(reinterpret_cast<const wchar_t*>(buf.data() + offset), head.printLength / sizeof(wchar_t));
}

class WindowsFileLock final : public FileLock {
 public:
  explicit WindowsFileLock(HANDLE h) : h_(h) {}
  ~WindowsFileLock() override {
    OVERLAPPED at{};
    UnlockFileEx(h_, 0, 1, 0, &at);
    CloseHandle(h_);
  }

 private:
  HANDLE h_;
};

}  // namespace

LocalInstallFileSystem& LocalInstallFileSystem::instance() {
  static LocalInstallFileSystem fs;
  return fs;
}

std::optional<EntryStatus> LocalInstallFileSystem::status(const std::string& path) const {
  Handle h(openNoFollow(path, FILE_READ_ATTRIBUTES));
  if (!h.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    failInstall("open", path, error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info)) failInstall("stat", path);
  EntryStatus out;
  out.fileId = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    out.type = EntryType::Link;
    out.linkTarget = reparseTarget(h.get());
    return out;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    out.type = EntryType::Directory;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
    out.type = EntryType::Other;
  } else {
    out.type = EntryType::File;
    out.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof basic) && basic.ChangeTime.QuadPart) {
    out.changeTime = basic.ChangeTime.QuadPart * 100;
  } else {
    const uint64_t written = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                             info.ftLastWriteTime.dwLowDateTime;
    out.changeTime = static_cast<int64_t>(written) * 100;
  }
  return out;
}

std::vector<std::string> LocalInstallFileSystem::list(const std::string& dir) const {
  auto s = status(dir);
  if (!s) failInstall("list", dir, ERROR_PATH_NOT_FOUND);
  if (s->type != EntryType::Directory) failInstall("list", dir, ERROR_DIRECTORY);
  WIN32_FIND_DATAW found{};
  HANDLE h = FindFirstFileW(utf16FromUtf8(dir + "\\*").c_str(), &found);
  std::vector<std::string> names;
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
    failInstall("list", dir);
  }
  do {
    const std::string name = utf8FromUtf16(found.cFileName, wcslen(found.cFileName));
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(h, &found));
  const DWORD error = GetLastError();
  FindClose(h);
  if (error != ERROR_NO_MORE_FILES) failInstall("list", dir, error);
  return names;
}

std::string LocalInstallFileSystem::readFile(const std::string& path) const {
  Handle h(openNoFollow(path, GENERIC_READ));
  if (!h.valid()) failInstall("open", path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info)) failInstall("stat", path);
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
    failInstall("open", path, ERROR_ACCESS_DENIED);
  }
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) failInstall("read", path);
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

void LocalInstallFileSystem::createExclusiveFrom(const std::string& path,
                                                 const std::function<std::optional<std::string_view>()>& next) {
  const std::wstring name = utf16FromUtf8(path);
  Handle h(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) failInstall("create", path);
  auto abandon = [&] {
    CloseHandle(h.release());
    DeleteFileW(name.c_str());
  };
  try {
    while (auto chunk = next()) {
      const char* p = chunk->data();
      size_t left = chunk->size();
      while (left > 0) {
        const DWORD part = static_cast<DWORD>(std::min<size_t>(left, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(h.get(), p, part, &n, nullptr)) {
          const DWORD error = GetLastError();
          abandon();
          failInstall("write", path, error);
        }
        p += n;
        left -= n;
      }
    }
  } catch (...) {
    if (h.valid()) abandon();
    throw;
  }
  if (!FlushFileBuffers(h.get())) {
    const DWORD error = GetLastError();
    abandon();
    failInstall("flush", path, error);
  }
  if (!CloseHandle(h.release())) failInstall("close", path);
}

void LocalInstallFileSystem::rename(const std::string& from, const std::string& to) {
  if (!MoveFileExW(utf16FromUtf8(from).c_str(), utf16FromUtf8(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failInstall("rename", from + " to " + to);
  }
}

void LocalInstallFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  if (!MoveFileExW(utf16FromUtf8(from).c_str(), utf16FromUtf8(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    failInstall("rename", from + " to " + to);
  }
}

void LocalInstallFileSystem::removeFile(const std::string& path) {
  // A junction or a directory link is removed as a folder entry; its target
  // is not touched.
  auto s = status(path);
  if (s && s->type == EntryType::Link) {
    const DWORD attributes = GetFileAttributesW(utf16FromUtf8(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if (!RemoveDirectoryW(utf16FromUtf8(path).c_str())) failInstall("unlink", path);
      return;
    }
  }
  if (s && s->type == EntryType::Directory) failInstall("unlink", path, ERROR_ACCESS_DENIED);
  if (!DeleteFileW(utf16FromUtf8(path).c_str())) failInstall("unlink", path);
}

void LocalInstallFileSystem::removeDirectory(const std::string& path) {
  auto s = status(path);
  if (s && s->type != EntryType::Directory) failInstall("rmdir", path, ERROR_DIRECTORY);
  if (!RemoveDirectoryW(utf16FromUtf8(path).c_str())) failInstall("rmdir", path);
}

void LocalInstallFileSystem::createDirectory(const std::string& path) {
  if (!CreateDirectoryW(utf16FromUtf8(path).c_str(), nullptr)) failInstall("mkdir", path);
}

std::string LocalInstallFileSystem::createTempDirectory(const std::string& parent, std::string_view prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 10; ++i) name += kLetters[pick(random)];
    const std::string path = parent.empty() ? name : parent + "\\" + name;
    if (CreateDirectoryW(utf16FromUtf8(path).c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) failInstall("mkdir", path);
  }
  failInstall("mkdir", parent, ERROR_ALREADY_EXISTS);
}

std::unique_ptr<FileLock> LocalInstallFileSystem::tryLock(const std::string& path) {
  Handle h(CreateFileW(utf16FromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) failInstall("open", path);
  OVERLAPPED at{};
  if (!LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return nullptr;
    failInstall("lock", path, error);
  }
  return std::make_unique<WindowsFileLock>(h.release());
}

}  // namespace corvane
