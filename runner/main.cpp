// corvane-desktop: one instance per user, the application in the engine, one
// window, the message loop.
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <memory>

#include "runner/community_links.h"
#include "runner/runner_window.h"
#include "runner/single_instance.h"
#include "runner/utils.h"

namespace {

using namespace corvane::runner;

constexpr wchar_t kAppUserModelId[] = L"Ombrix.Corvane";
constexpr wchar_t kWebViewFolderSuffix[] = L"\\Corvane\\WebView2";
constexpr DWORD kLocalAppDataBuffer = 260;
constexpr char kQuitArgument[] = "--quit";
constexpr DWORD kQuitBudgetMs = 10000;
constexpr DWORD kSingleInstanceBudgetMs = 15000;

void SetWebViewDataFolder() {
  wchar_t localAppData[kLocalAppDataBuffer];
  DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", localAppData, kLocalAppDataBuffer);
  if (n == 0 || n >= kLocalAppDataBuffer) return;
  std::wstring folder = std::wstring(localAppData, n) + kWebViewFolderSuffix;
  SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", folder.c_str());
}

EngineProject MakeEngineProject(const std::wstring& dataFolder) {
  EngineProject project;
  project.assetsPath = dataFolder + L"\\app_assets";
  project.icuDataPath = dataFolder + L"\\icudtl.dat";
  project.aotLibraryPath = dataFolder + L"\\app.so";
  return project;
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  SetCurrentProcessExplicitAppUserModelID(kAppUserModelId);
  SetWebViewDataFolder();
  std::vector<std::string> args = CommandLineArgs();

  for (const auto& a : args) {
    if (a == kQuitArgument) return QuitRunningInstance(kQuitBudgetMs) ? 0 : 1;
  }

  SingleInstance instance;
  SingleInstanceOutcome outcome = AcquireSingleInstance(instance, kSingleInstanceBudgetMs);
  if (outcome != SingleInstanceOutcome::kOwned) {
    ReleaseSingleInstance(instance);
    return outcome == SingleInstanceOutcome::kHandedOff ? 0 : 1;
  }

  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) AttachDebugConsole();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  auto project = std::make_unique<EngineProject>(MakeEngineProject(L"data"));
  CommunityLinks::Instance().OpenCommunityLinks(args);
  project->entrypointArguments = std::move(args);

  int exitCode = 1;
  auto window = std::make_unique<RunnerWindow>(*project);
  if (window->Create(L"Corvane", {10, 10}, {1280, 720})) {
    window->SetQuitOnClose(true);
    RunnerWindow* w = window.get();
    if (CreateSingleInstanceWindow(
            instance, w->GetHandle(), [w](const wchar_t* line) { return w->HandleHandOff(line); },
            [w] { w->Quit(); })) {
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      CoUninitialize();
      exitCode = 0;
    }
  }
  window.reset();
  project.reset();
  ReleaseSingleInstance(instance);
  return exitCode;
}
