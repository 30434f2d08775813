#include "app/core/process_facts.h"

#include <filesystem>

#include "app/core/windows_path.h"

#ifndef CORVANE_APP_VERSION
#define CORVANE_APP_VERSION "0.1.0"
#endif

namespace corvane {

namespace {
bool webViewAvailable = false;
}

bool underTestIn(const Environment& environment) { return environment.get(kUnderTestVariable).has_value(); }

bool kUnderTest() {
  static const bool underTest = underTestIn(Environment::process());
  return underTest;
}

Future<std::string> runningAppVersion() { return Future<std::string>::ready(CORVANE_APP_VERSION); }

bool windowsWebView2Installed(const std::map<std::string, std::string>& environment,
                              const std::function<bool(const std::string&)>& directoryExists) {
  for (const char* name : {"ProgramFiles(x86)", "LOCALAPPDATA"}) {
    auto it = environment.find(name);
    if (it == environment.end()) continue;
    std::string dir = joinWindowsPath(joinWindowsPath(joinWindowsPath(it->second, "Microsoft"), "EdgeWebView"),
                                      "Application");
    try {
      if (directoryExists(dir)) return true;
    } catch (...) {
      // An unreadable folder counts as missing.
    }
  }
  return false;
}

bool windowsWebView2Installed(const std::map<std::string, std::string>& environment) {
  return windowsWebView2Installed(environment, [](const std::string& dir) {
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec);  // follows links, as a folder test should
  });
}

Future<void> NativeWebViewRuntime::initialize() {
  webViewAvailable = windowsWebView2Installed(Environment::process().all());
  return readyVoid();
}

bool NativeWebViewRuntime::available() { return webViewAvailable; }

}  // namespace corvane
