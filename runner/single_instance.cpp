#include "runner/single_instance.h"

#include <sddl.h>

#include <vector>

namespace corvane::runner {

namespace {

constexpr wchar_t kMutexPrefix[] = L"Local\\Corvane-";
constexpr wchar_t kInstanceVariable[] = L"CORVANE_DESKTOP_INSTANCE";
constexpr DWORD kSendTimeoutMs = 10000;
constexpr DWORD kRetryMs = 100;
constexpr size_t kMaxSentUnits = 32767;
constexpr DWORD kMaxCopyBytes = 65536;

std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::wstring out;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size > 0) {
    std::vector<uint8_t> buffer(size, 0);
    if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
      wchar_t* text = nullptr;
      if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        out = text;
        LocalFree(text);
      }
    }
  }
  CloseHandle(token);
  return out;
}

HWND FindMessageWindow(const std::wstring& name) {
  return FindWindowExW(HWND_MESSAGE, nullptr, kSingleInstanceClass, name.c_str());
}

// Sends this process's command line; answers whether the send counts as a
// hand-off (accepted, timed out or failed for another reason than a gone
// window).
bool SendCommandLine(HWND target) {
  DWORD pid = 0;
  GetWindowThreadProcessId(target, &pid);
  if (pid != 0) AllowSetForegroundWindow(pid);

  std::wstring line(GetCommandLineW());
  if (line.size() > kMaxSentUnits) line.resize(kMaxSentUnits);
  COPYDATASTRUCT record{};
  record.dwData = kCopyDataTag;
  record.cbData = static_cast<DWORD>((line.size() + 1) * sizeof(wchar_t));
  record.lpData = line.data();

  SetLastError(0);
  DWORD_PTR reply = 0;
  LRESULT sent = SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_NORMAL,
                                     kSendTimeoutMs, &reply);
  if (sent != 0) return reply == 1;
  return GetLastError() != ERROR_INVALID_WINDOW_HANDLE;
}

}  // namespace

std::wstring SingleInstanceMutexName() {
  std::wstring sid = CurrentUserSid();
  if (sid.empty()) return {};
  std::wstring name = kMutexPrefix + sid;
  DWORD size = GetEnvironmentVariableW(kInstanceVariable, nullptr, 0);
  if (size == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return name;
  std::wstring value(size, L'\0');
  DWORD got = size == 0 ? 0 : GetEnvironmentVariableW(kInstanceVariable, value.data(), size);
  if (got == 0 || got >= size) return {};
  value.resize(got);
  return name + L"-" + value;
}

SingleInstanceOutcome AcquireSingleInstance(SingleInstance& state, DWORD budgetMs) {
  std::wstring name = SingleInstanceMutexName();
  if (name.empty()) return SingleInstanceOutcome::kFailed;
  state.mutex = CreateMutexW(nullptr, TRUE, name.c_str());
  if (state.mutex == nullptr) return SingleInstanceOutcome::kFailed;
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    state.owned = true;
    return SingleInstanceOutcome::kOwned;
  }
  ULONGLONG deadline = GetTickCount64() + budgetMs;
  for (;;) {
    if (HWND target = FindMessageWindow(name)) {
      if (SendCommandLine(target)) return SingleInstanceOutcome::kHandedOff;
    }
    DWORD wait = WaitForSingleObject(state.mutex, kRetryMs);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
      state.owned = true;
      return SingleInstanceOutcome::kOwned;
    }
    if (wait == WAIT_FAILED) return SingleInstanceOutcome::kFailed;
    if (GetTickCount64() >= deadline) return SingleInstanceOutcome::kFailed;
  }
}

bool CreateSingleInstanceWindow(SingleInstance& state, HWND mainWindow, std::function<bool(const wchar_t*)> handOff,
                                std::function<void()> quit) {
  state.mainWindow = mainWindow;
  state.handOff = std::move(handOff);
  state.quit = std::move(quit);
  auto fail = [&] {
    state.handOff = nullptr;
    state.quit = nullptr;
    return false;
  };
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = SingleInstanceWndProc;
  wc.hInstance = module;
  wc.lpszClassName = kSingleInstanceClass;
  if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return fail();
  std::wstring name = SingleInstanceMutexName();
  if (name.empty()) return fail();
  state.messageWindow =
      CreateWindowExW(0, kSingleInstanceClass, name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, &state);
  if (state.messageWindow == nullptr) return fail();
  return true;
}

void ReleaseSingleInstance(SingleInstance& state) {
  if (state.messageWindow != nullptr) {
    DestroyWindow(state.messageWindow);
    state.messageWindow = nullptr;
  }
  if (state.mutex != nullptr) {
    if (state.owned) ReleaseMutex(state.mutex);
    CloseHandle(state.mutex);
    state.mutex = nullptr;
  }
  state.owned = false;
  state.handOff = nullptr;
  state.quit = nullptr;
}

bool QuitRunningInstance(DWORD budgetMs) {
  std::wstring name = SingleInstanceMutexName();
  if (name.empty()) return false;
  HANDLE mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
  if (mutex == nullptr) return GetLastError() == ERROR_FILE_NOT_FOUND;

  auto finish = [&](bool result) {
    CloseHandle(mutex);
    return result;
  };
  ULONGLONG deadline = GetTickCount64() + budgetMs;
  auto timeLeft = [&]() -> DWORD {
    ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
  };
  DWORD wait = WaitForSingleObject(mutex, 0);
  for (;;) {
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
      ReleaseMutex(mutex);
      return finish(true);
    }
    if (wait == WAIT_FAILED || timeLeft() == 0) return finish(false);
    if (HWND target = FindMessageWindow(name)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(target, &pid);
      UINT quit = QuitMessageId();
      HANDLE process = pid != 0 ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr;
      if (quit == 0) {
        if (process != nullptr) CloseHandle(process);
        return finish(false);
      }
      if (process != nullptr && PostMessageW(target, quit, 0, 0)) {
        DWORD ended = WaitForSingleObject(process, timeLeft());
        CloseHandle(process);
        if (ended != WAIT_OBJECT_0) return finish(false);
        wait = WaitForSingleObject(mutex, 0);
        continue;
      }
      if (process != nullptr) CloseHandle(process);
      if (IsWindow(target)) return finish(false);
    }
    if (timeLeft() == 0) return finish(false);
    wait = WaitForSingleObject(mutex, std::min<DWORD>(kRetryMs, timeLeft()));
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
      ReleaseMutex(mutex);
      return finish(true);
    }
    if (wait == WAIT_FAILED) return finish(false);
    wait = WaitForSingleObject(mutex, 0);
  }
}

UINT QuitMessageId() {
  static const UINT id = RegisterWindowMessageW(kQuitMessageName);
  return id;
}

bool IsQuitMessage(UINT message) { return QuitMessageId() != 0 && message == QuitMessageId(); }

LRESULT CALLBACK SingleInstanceWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  auto* state = reinterpret_cast<SingleInstance*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (state != nullptr && (message == WM_COPYDATA || IsQuitMessage(message))) {
    return HandleSingleInstanceMessage(*state, message, wparam, lparam);
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT HandleSingleInstanceMessage(SingleInstance& state, UINT message, WPARAM, LPARAM lparam) {
  if (IsQuitMessage(message)) {
    if (state.quit) state.quit();
    return 0;
  }
  if (message != WM_COPYDATA) return 0;
  auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  if (record == nullptr || record->dwData != kCopyDataTag || record->lpData == nullptr) return 0;
  DWORD bytes = record->cbData;
  if (bytes < 2 || bytes > kMaxCopyBytes || bytes % 2 != 0) return 0;
  const auto* units = static_cast<const wchar_t*>(record->lpData);
  size_t count = bytes / 2;
  if (units[count - 1] != L'\0') return 0;
  // The terminator within the count bounds the text.
  std::wstring line(units, wcsnlen(units, count));
  if (!state.handOff || !state.handOff(line.c_str())) return 0;
  BringWindowToFront(state.mainWindow);
  return 1;
}

void BringWindowToFront(HWND window) {
  if (window == nullptr) return;
  ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(window);
}

}  // namespace corvane::runner
