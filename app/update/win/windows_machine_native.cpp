// The Windows answers of windows_machine.h: kernel32's IsWow64Process2 and
// shell32's SHGetKnownFolderPath, both looked up by name at run time.
#include <windows.h>

#include <shlobj.h>

#include "app/platform/win/utf16_text.h"
#include "app/update/windows_machine.h"
#include "app/update/win/windows_known_folder.h"

namespace corvane {

namespace {

using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
using SHGetKnownFolderPathFn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
using CoTaskMemFreeFn = void(WINAPI*)(LPVOID);

// {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB}
const GUID kUserProgramFiles = {0x5cd7aee2, 0x2219, 0x4a67, {0xb8, 0x5d, 0x6c, 0x9c, 0xe1, 0x56, 0x60, 0xcb}};

}  // namespace

std::string windowsMachineArchitecture() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto fn = kernel ? reinterpret_cast<IsWow64Process2Fn>(
                         reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process2")))
                   : nullptr;
  if (!fn) return machineArchitectureFrom(nullptr);
  return machineArchitectureFrom([fn](uint16_t& process, uint16_t& native) {
    USHORT p = 0, n = 0;
    if (!fn(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)), &p, &n)) return false;
    process = p;
    native = n;
    return true;
  });
}

std::optional<std::string> knownFolderPath(const GUID& folder) {
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  HMODULE ole = LoadLibraryW(L"ole32.dll");
  std::optional<std::string> out;
  if (shell && ole) {
    auto get = reinterpret_cast<SHGetKnownFolderPathFn>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetKnownFolderPath")));
    auto release = reinterpret_cast<CoTaskMemFreeFn>(reinterpret_cast<void*>(GetProcAddress(ole, "CoTaskMemFree")));
    if (get && release) {
      PWSTR path = nullptr;
      HRESULT hr = get(folder, 0x4000 /* KF_FLAG_DONT_VERIFY */, nullptr, &path);
      if (hr >= 0 && path) out = utf8FromUtf16(path);
      release(path);
    }
  }
  if (ole) FreeLibrary(ole);
  if (shell) FreeLibrary(shell);
  return out;
}

std::optional<std::string> userProgramFilesFolder() { return knownFolderPath(kUserProgramFiles); }

std::string runningExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return utf8FromUtf16(path.c_str());
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace corvane
