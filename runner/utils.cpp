#include "runner/utils.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>

#include "runner/engine.h"

namespace corvane::runner {

namespace {
constexpr int kMaxWideUnits = 32767;
}

std::vector<std::string> SplitCommandLine(const wchar_t* commandLine) {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(commandLine, &count);
  if (argv == nullptr) return out;
  for (int i = 1; i < count; ++i) out.push_back(WideToUtf8(argv[i]));
  LocalFree(argv);
  return out;
}

std::vector<std::string> CommandLineArgs() { return SplitCommandLine(GetCommandLineW()); }

std::string WideToUtf8(const wchar_t* utf16) {
  if (utf16 == nullptr) return {};
  int length = static_cast<int>(wcsnlen(utf16, kMaxWideUnits));
  if (length == 0) return {};
  int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, length, out.data(), size, nullptr, nullptr) != size) {
    return {};
  }
  return out;
}

std::wstring Utf8ToWide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int length = static_cast<int>(utf8.size());
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<size_t>(size), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, out.data(), size) != size) return {};
  return out;
}

void AttachDebugConsole() {
  if (!AllocConsole()) return;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
  ResyncEngineOutputStreams();
}

}  // namespace corvane::runner
