// One runner per user and instance name: the first process owns a named
// mutex and a message-only window; a later one hands its command line over
// by copy-data and exits; `--quit` asks the owner to quit by a registered
// message and waits for it to be gone.
//
//   SingleInstance si;
//   if (AcquireSingleInstance(si, 15000) != SingleInstanceOutcome::kOwned) ...
//   CreateSingleInstanceWindow(si, mainWindow, onHandOff, onQuit);
//   ...
//   ReleaseSingleInstance(si);
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace corvane::runner {

inline constexpr wchar_t kSingleInstanceClass[] = L"CorvaneSingleInstance";
inline constexpr wchar_t kQuitMessageName[] = L"Ombrix.Corvane.Quit";
inline constexpr uintptr_t kCopyDataTag = 0x4352564E;

struct SingleInstance {
  HANDLE mutex = nullptr;
  bool owned = false;
  HWND messageWindow = nullptr;
  HWND mainWindow = nullptr;
  // Takes the other process's command line; true accepts it.
  std::function<bool(const wchar_t*)> handOff;
  std::function<void()> quit;
};

enum class SingleInstanceOutcome { kOwned, kHandedOff, kFailed };

// `Local\Corvane-<user SID>` plus `-<CORVANE_DESKTOP_INSTANCE>` when that is
// set; empty when it cannot be built (also for a set but empty instance).
std::wstring SingleInstanceMutexName();

SingleInstanceOutcome AcquireSingleInstance(SingleInstance& state, DWORD budgetMs);
// True when the message window exists; on failure the callbacks are dropped.
bool CreateSingleInstanceWindow(SingleInstance& state, HWND mainWindow, std::function<bool(const wchar_t*)> handOff,
                                std::function<void()> quit);
void ReleaseSingleInstance(SingleInstance& state);

// True when no instance is left running within `budgetMs`.
bool QuitRunningInstance(DWORD budgetMs);

// The registered quit message, 0 when it cannot be registered.
UINT QuitMessageId();
bool IsQuitMessage(UINT message);

LRESULT CALLBACK SingleInstanceWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// The message window's handling of copy-data and the quit message.
LRESULT HandleSingleInstanceMessage(SingleInstance& state, UINT message, WPARAM wparam, LPARAM lparam);

// Restores or shows the window and makes it the foreground window.
void BringWindowToFront(HWND window);

}  // namespace corvane::runner
