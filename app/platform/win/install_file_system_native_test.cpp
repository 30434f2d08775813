#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "app/platform/install_file_system.h"
#include "app/platform/win/utf16_text.h"

namespace corvane {
namespace {

// A private folder under the temporary folder, removed with what the test
// left in it.
struct Scratch {
  LocalInstallFileSystem& fs = LocalInstallFileSystem::instance();
  std::string root;
  Scratch() {
    wchar_t buf[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, buf);
    std::string temp = utf8FromUtf16(buf);
    while (!temp.empty() && temp.back() == '\\') temp.pop_back();
    root = fs.createTempDirectory(temp, "corvane-fs-");
  }
  ~Scratch() { removeTree(root); }
  std::string operator/(const std::string& name) const { return root + "\\" + name; }
  void removeTree(const std::string& path) {
    auto s = fs.status(path);
    if (!s) return;
    if (s->type == EntryType::Directory) {
      for (const std::string& name : fs.list(path)) removeTree(path + "\\" + name);
      fs.removeDirectory(path);
    } else {
      fs.removeFile(path);
    }
  }
};

int codeOf(const std::function<void()>& op) {
  try {
    op();
  } catch (const FileSystemError& e) {
    return e.code();
  }
  return 0;
}

// A junction at `at` pointing to the folder `target`; false when this
// system cannot make one.
bool makeJunction(const std::string& at, const std::string& target) {
  if (!CreateDirectoryW(utf16FromUtf8(at).c_str(), nullptr)) return false;
  HANDLE h = CreateFileW(utf16FromUtf8(at).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + utf16FromUtf8(target);
  const std::wstring print = utf16FromUtf8(target);
  const WORD subBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  const WORD printBytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
  std::string buf(8 + 8 + subBytes + 2 + printBytes + 2, '\0');
  const DWORD tag = 0xA0000003;
  const WORD dataLength = static_cast<WORD>(buf.size() - 8);
  const WORD fields[4] = {0, subBytes, static_cast<WORD>(subBytes + 2), printBytes};
  std::memcpy(buf.data(), &tag, 4);
  std::memcpy(buf.data() + 4, &dataLength, 2);
  std::memcpy(buf.data() + 8, fields, sizeof fields);
  std::memcpy(buf.data() + 16, substitute.data(), subBytes);
  std::memcpy(buf.data() + 16 + subBytes + 2, print.data(), printBytes);
  DWORD got = 0;
  const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0,
                                  &got, nullptr);
  CloseHandle(h);
  if (!ok) RemoveDirectoryW(utf16FromUtf8(at).c_str());
  return ok;
}

TEST(InstallFileSystemNative, FilesAreCreatedOnlyOnceAndRenamedAsAsked) {
  Scratch s;
  s.fs.createExclusive(s / "current", "1.4.12\r\n");
  auto st = s.fs.status(s / "current");
  ASSERT_TRUE(st);
  EXPECT_EQ(st->type, EntryType::File);
  EXPECT_EQ(st->size, 8u);
  EXPECT_NE(st->changeTime, 0);
  EXPECT_EQ(s.fs.readFile(s / "current"), "1.4.12\r\n");
  EXPECT_EQ(codeOf([&] { s.fs.createExclusive(s / "current", "other"); }), EEXIST);
  EXPECT_EQ(s.fs.readFile(s / "current"), "1.4.12\r\n") << "an exclusive create never overwrites";

  // A failing source leaves no file behind.
  EXPECT_THROW(s.fs.createExclusiveFrom(s / "torn", []() -> std::optional<std::string_view> {
    throw std::runtime_error("source failed");
  }),
               std::runtime_error);
  EXPECT_EQ(s.fs.typeOf(s / "torn"), EntryType::None);

  s.fs.createExclusive(s / "next", "1.4.13\r\n");
  EXPECT_EQ(codeOf([&] { s.fs.renameNoReplace(s / "next", s / "current"); }), EEXIST);
  EXPECT_EQ(s.fs.readFile(s / "next"), "1.4.13\r\n");
  s.fs.rename(s / "next", s / "current");
  EXPECT_EQ(s.fs.readFile(s / "current"), "1.4.13\r\n");
  EXPECT_EQ(s.fs.typeOf(s / "next"), EntryType::None);
  s.fs.renameNoReplace(s / "current", s / "previous");
  EXPECT_EQ(s.fs.list(s.root), std::vector<std::string>{"previous"});
  EXPECT_EQ(s.fs.status(s / "missing"), std::nullopt);
  EXPECT_EQ(s.fs.status(s / "missing\\below"), std::nullopt);
}

TEST(InstallFileSystemNative, FoldersAreMadeOnceAndRemovedOnlyWhenEmpty) {
  Scratch s;
  s.fs.createDirectory(s / "app");
  EXPECT_EQ(s.fs.typeOf(s / "app"), EntryType::Directory);
  EXPECT_EQ(codeOf([&] { s.fs.createDirectory(s / "app"); }), EEXIST);
  s.fs.createExclusive(s / "app\\corvane-desktop.exe", "MZ");
  EXPECT_EQ(codeOf([&] { s.fs.removeDirectory(s / "app"); }), ENOTEMPTY);
  EXPECT_NE(codeOf([&] { s.fs.removeFile(s / "app"); }), 0) << "a folder is not removed as a file";
  EXPECT_NE(codeOf([&] { s.fs.readFile(s / "app"); }), 0);
  s.fs.removeFile(s / "app\\corvane-desktop.exe");
  s.fs.removeDirectory(s / "app");
  EXPECT_EQ(s.fs.typeOf(s / "app"), EntryType::None);

  const std::string a = s.fs.createTempDirectory(s.root, "attempt-");
  const std::string b = s.fs.createTempDirectory(s.root, "attempt-");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(s / "attempt-", 0), 0u) << a;
  EXPECT_EQ(s.fs.typeOf(b), EntryType::Directory);
}

TEST(InstallFileSystemNative, TheLockIsHeldAgainstEverySecondOpener) {
  Scratch s;
  auto first = s.fs.tryLock(s / "launch-state.lock");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(s.fs.tryLock(s / "launch-state.lock"), nullptr);
  first.reset();
  EXPECT_NE(s.fs.tryLock(s / "launch-state.lock"), nullptr);
}

TEST(InstallFileSystemNative, AJunctionIsTypedAndRemovedAsItself) {
  Scratch s;
  s.fs.createDirectory(s / "target");
  s.fs.createExclusive(s / "target\\kept.txt", "kept");
  if (!makeJunction(s / "app", s / "target")) GTEST_SKIP() << "this system makes no junctions";
  auto st = s.fs.status(s / "app");
  ASSERT_TRUE(st);
  EXPECT_EQ(st->type, EntryType::Link);
  EXPECT_NE(st->linkTarget.find("target"), std::string::npos) << st->linkTarget;
  EXPECT_FALSE(s.fs.ordinaryDirectory(s / "app"));
  EXPECT_NE(codeOf([&] { s.fs.list(s / "app"); }), 0) << "a junction is never listed through";
  EXPECT_NE(codeOf([&] { s.fs.removeDirectory(s / "app"); }), 0) << "nor removed as a folder";
  s.fs.removeFile(s / "app");
  EXPECT_EQ(s.fs.typeOf(s / "app"), EntryType::None);
  EXPECT_EQ(s.fs.readFile(s / "target\\kept.txt"), "kept") << "the target is untouched";
}

}  // namespace
}  // namespace corvane
