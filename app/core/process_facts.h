// Process-wide facts that many parts of the application read: whether this
// is a test run, whether this is the viewer-device variant, the running
// version and architecture, and whether the embedded web view's runtime is
// installed.
//
//   if (kUnderTest()) return;            // skip platform work in tests
//   co_await NativeWebViewRuntime::initialize();   // first thing at start-up
#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/platform/environment.h"
#include "ui/foundation/future.h"

namespace corvane {

// The variable our test helpers set for every test process.
inline constexpr char kUnderTestVariable[] = "CORVANE_UNDER_TEST";

// The viewer-device variant of the application; never built so here.
inline constexpr bool kViewerMode = false;

// The processor architecture this program is built for.
inline constexpr char runtimeArchitecture[] = "x64";

// True when `environment` holds the test-run variable (any value).
bool underTestIn(const Environment& environment);
// underTestIn() of this process, computed on first read.
bool kUnderTest();

// The running program's version (a build setting).
Future<std::string> runningAppVersion();

// True when `ProgramFiles(x86)` or `LOCALAPPDATA` (in that order, absent ones
// skipped) joined with Microsoft\EdgeWebView\Application by the Windows rules
// names a folder for which `directoryExists` holds. Never fails.
bool windowsWebView2Installed(const std::map<std::string, std::string>& environment,
                              const std::function<bool(const std::string&)>& directoryExists);
// The same over the local file system.
bool windowsWebView2Installed(const std::map<std::string, std::string>& environment);

// Whether the embedded web view can be offered, checked once at start-up.
class NativeWebViewRuntime {
 public:
  // Sets available() from the process environment. Never fails.
  static Future<void> initialize();
  // False until initialize() has run.
  static bool available();
};

}  // namespace corvane
