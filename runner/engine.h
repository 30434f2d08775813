// What the runner needs of the UI toolkit's embedding interface: an engine
// project, a view controller with its engine and child view, the binary
// messenger of the named channels, plugin registration and the first frame.
// The build links one implementation; here that is the stand-in engine
// (standin_engine.cpp), which records what it is given.
//
//   auto controller = CreateViewController(width, height, project);
//   controller->engine()->SetNextFrameCallback([&] { window.Show(); });
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::runner {

// The record from which the engine's view controller is made. Paths are
// relative to the program's folder.
struct EngineProject {
  std::wstring assetsPath;
  std::wstring icuDataPath;
  std::wstring aotLibraryPath;
  // Empty selects the application's default entry.
  std::string entrypoint;
  std::vector<std::string> entrypointArguments;
};

// Named channels carry messages in the UI layer's standard method codec;
// the messenger only moves their bytes.
class BinaryMessenger {
 public:
  using Reply = std::function<void(const std::vector<uint8_t>&)>;
  using Handler = std::function<void(const std::vector<uint8_t>& message, Reply reply)>;
  virtual ~BinaryMessenger() = default;
  // Sends to the application's handler of `channel`; `reply` may be empty.
  virtual void Send(const std::string& channel, const std::vector<uint8_t>& message, Reply reply) = 0;
  // Replaces (or, with an empty handler, removes) the runner's handler.
  virtual void SetMessageHandler(const std::string& channel, Handler handler) = 0;
};

class Engine {
 public:
  virtual ~Engine() = default;
  virtual BinaryMessenger* messenger() = 0;
  // Registers the plugin known to the engine by `pluginName`.
  virtual void RegisterPlugin(const std::string& pluginName) = 0;
  // Called once, on the platform thread, when the next frame is ready.
  virtual void SetNextFrameCallback(std::function<void()> callback) = 0;
  virtual void ReloadSystemFonts() = 0;
};

class View {
 public:
  virtual ~View() = default;
  virtual HWND GetNativeWindow() = 0;
};

class ViewController {
 public:
  virtual ~ViewController() = default;
  // Null when the engine or the view could not be made.
  virtual Engine* engine() = 0;
  virtual View* view() = 0;
  virtual void ForceRedraw() = 0;
  // Offers a message of the top-level window to the engine and its plugins
  // first; a value means they handled it and it is the result.
  virtual std::optional<LRESULT> HandleTopLevelWindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                                          LPARAM lparam) = 0;
};

std::unique_ptr<ViewController> CreateViewController(int width, int height, const EngineProject& project);

// DPI of a monitor (96 is 100 %).
UINT MonitorDpi(HMONITOR monitor);

// Has the engine pick up re-opened standard output streams.
void ResyncEngineOutputStreams();

}  // namespace corvane::runner
