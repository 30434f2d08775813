#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/platform/process_launcher.h"
#include "app/update/detached_process.h"

namespace corvane {
namespace {

std::string narrow(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring widen(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, out.data(), n);
  return out;
}

std::string tempFolder() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  std::string dir = narrow(buf);
  (void)n;
  return dir;
}

TEST(DetachedProcessNative, WindowsSplitsTheCommandLineBackIntoTheArguments) {
  const std::vector<std::string> args = {"--wait-pid", "4242", "", "two words", "say \"hi\"", "C:\\my dir\\",
                                         "a\\\\\"b", "tab\there", "ünïcode"};
  const std::string program = "C:\\Program Files\\Corvane\\Corvane.exe";
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(widen(windowsCommandLine(program, args)).c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, static_cast<int>(args.size()) + 1);
  EXPECT_EQ(narrow(split[0]), program);
  for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(narrow(split[i + 1]), args[i]) << i;
  LocalFree(split);
}

TEST(DetachedProcessNative, StartsAProgramThatRunsOnItsOwn) {
  const std::string out = tempFolder() + "corvane-detached-" + std::to_string(GetCurrentProcessId()) + ".txt";
  DeleteFileW(widen(out).c_str());
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::string cmd = narrow(system) + "\\cmd.exe";
  startDetachedProcess(cmd, {"/c", "echo started>" + out});
  // A real process of the system: wait for its file.
  bool seen = false;
  for (int i = 0; i < 200 && !seen; ++i) {
    std::ifstream in(widen(out).c_str());
    std::string word;
    seen = in && (in >> word) && word == "started";
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(seen);
  DeleteFileW(widen(out).c_str());
}

TEST(DetachedProcessNative, AMissingProgramFails) {
  EXPECT_THROW(startDetachedProcess("C:\\no\\such\\program.exe", {"--install"}), ProcessFailure);
  EXPECT_THROW(startDetachedProcess("C:\\odd\"name.exe", {}), ProcessFailure);
}

}  // namespace
}  // namespace corvane
