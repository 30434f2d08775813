#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/platform/process_launcher.h"
#include "app/platform/win/utf16_text.h"
#include "app/update/detached_process.h"

namespace corvane {
namespace {

std::string tempFolder() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  std::string dir = utf8FromUtf16(buf);
  (void)n;
  return dir;
}

TEST(DetachedProcessNative, WindowsSplitsTheCommandLineBackIntoTheArguments) {
  const std::vector<std::string> args = {"--wait-pid", "4242", "", "two words", "say \"hi\"", "C:\\my dir\\",
                                         "a\\\\\"b", "tab\there", "ünïcode"};
  const std::string program = "C:\\Program Files\\Corvane\\Corvane.exe";
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(utf16FromUtf8(windowsCommandLine(program, args)).c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, static_cast<int>(args.size()) + 1);
  EXPECT_EQ(utf8FromUtf16(split[0]), program);
  for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(utf8FromUtf16(split[i + 1]), args[i]) << i;
  LocalFree(split);
}

TEST(DetachedProcessNative, StartsAProgramThatRunsOnItsOwn) {
  const std::string out = tempFolder() + "corvane-detached-" + std::to_string(GetCurrentProcessId()) + ".txt";
  DeleteFileW(utf16FromUtf8(out).c_str());
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::string cmd = utf8FromUtf16(system) + "\\cmd.exe";
  startDetachedProcess(cmd, {"/c", "echo started>" + out});
  // A real process of the system: wait for its file.
  bool seen = false;
  for (int i = 0; i < 200 && !seen; ++i) {
    std::ifstream in(utf16FromUtf8(out).c_str());
    std::string word;
    seen = in && (in >> word) && word == "started";
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(seen);
  DeleteFileW(utf16FromUtf8(out).c_str());
}

TEST(DetachedProcessNative, AMissingProgramFails) {
  EXPECT_THROW(startDetachedProcess("C:\\no\\such\\program.exe", {"--install"}), ProcessFailure);
  EXPECT_THROW(startDetachedProcess("C:\\odd\"name.exe", {}), ProcessFailure);
}

}  // namespace
}  // namespace corvane
