#include <gtest/gtest.h>

#include "app/update/win/windows_known_folder.h"
#include "app/update/windows_machine.h"

namespace corvane {
namespace {

TEST(WindowsMachineNative, ReportsAnArchitecture) {
  const std::string arch = windowsMachineArchitecture();
  EXPECT_TRUE(arch == "x64" || arch == "arm64") << arch;
}

TEST(WindowsMachineNative, FindsTheUserProgramFilesFolderOrNothing) {
  auto folder = userProgramFilesFolder();
  if (folder) {
    ASSERT_GE(folder->size(), 3u);
    EXPECT_EQ(folder->substr(1, 2), ":\\") << *folder;
  }
  const GUID unknown = {0x01234567, 0x89ab, 0xcdef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
  EXPECT_EQ(knownFolderPath(unknown), std::nullopt);
}

TEST(WindowsMachineNative, KnowsItsOwnProgram) {
  const std::string exe = runningExecutablePath();
  ASSERT_GE(exe.size(), 4u);
  EXPECT_EQ(exe.substr(exe.size() - 4), ".exe") << exe;
  EXPECT_EQ(exe.substr(1, 2), ":\\") << exe;
}

}  // namespace
}  // namespace corvane
