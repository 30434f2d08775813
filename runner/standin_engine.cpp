#include "runner/standin_engine.h"

#include <cstdio>
#include <map>

#include "runner/utils.h"

namespace corvane::runner {

namespace {

constexpr wchar_t kViewClass[] = L"CorvaneStandInView";
constexpr wchar_t kRecordVariable[] = L"CORVANE_STANDIN_ENGINE_RECORD";
constexpr UINT kProduceFrame = WM_APP + 1;

StandInRecord gRecord;

void WriteRecordFile() {
  wchar_t path[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(kRecordVariable, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  std::wstring temp = std::wstring(path) + L".part";
  std::string text;
  auto line = [&](const char* key, const std::string& value) { text += std::string(key) + "=" + value + "\n"; };
  line("assets", WideToUtf8(gRecord.project.assetsPath.c_str()));
  line("icu", WideToUtf8(gRecord.project.icuDataPath.c_str()));
  line("library", WideToUtf8(gRecord.project.aotLibraryPath.c_str()));
  line("entrypoint", gRecord.project.entrypoint);
  for (const auto& a : gRecord.project.entrypointArguments) line("arg", a);
  for (const auto& p : gRecord.plugins) line("plugin", p);
  FILE* out = _wfopen(temp.c_str(), L"wb");
  if (out == nullptr) return;
  fwrite(text.data(), 1, text.size(), out);
  fclose(out);
  MoveFileExW(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING);
}

class StandInMessenger final : public BinaryMessenger {
 public:
  void Send(const std::string&, const std::vector<uint8_t>&, Reply) override {}
  void SetMessageHandler(const std::string& channel, Handler handler) override {
    if (handler) {
      handlers_[channel] = std::move(handler);
    } else {
      handlers_.erase(channel);
    }
  }

 private:
  std::map<std::string, Handler> handlers_;
};

class StandInEngine final : public Engine {
 public:
  BinaryMessenger* messenger() override { return &messenger_; }
  void RegisterPlugin(const std::string& name) override { gRecord.plugins.push_back(name); }
  void SetNextFrameCallback(std::function<void()> callback) override { nextFrame_ = std::move(callback); }
  void ReloadSystemFonts() override {}

  void ReportFrame() {
    ++gRecord.framesReported;
    if (gRecord.framesReported == 1) WriteRecordFile();
    if (auto callback = std::move(nextFrame_)) {
      nextFrame_ = nullptr;
      callback();
    }
  }

 private:
  StandInMessenger messenger_;
  std::function<void()> nextFrame_;
};

LRESULT CALLBACK ViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kProduceFrame) {
    auto* engine = reinterpret_cast<StandInEngine*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (engine != nullptr) engine->ReportFrame();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

class StandInView final : public View {
 public:
  StandInView(StandInEngine* engine, int width, int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ViewProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kViewClass;
    RegisterClassW(&wc);
    // Parked under a hidden window until the runner adopts it.
    parking_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    window_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, parking_, nullptr,
                              wc.hInstance, nullptr);
    if (window_ != nullptr) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(engine));
  }
  ~StandInView() override {
    if (window_ != nullptr) DestroyWindow(window_);
    if (parking_ != nullptr) DestroyWindow(parking_);
  }
  HWND GetNativeWindow() override { return window_; }

 private:
  HWND parking_ = nullptr;
  HWND window_ = nullptr;
};

class StandInViewController final : public ViewController {
 public:
  StandInViewController(int width, int height) : view_(&engine_, width, height) {
    gRecord.controllerAlive = true;
    gRecord.view = view_.GetNativeWindow();
  }
  ~StandInViewController() override { gRecord.controllerAlive = false; }
  Engine* engine() override { return &engine_; }
  View* view() override { return view_.GetNativeWindow() != nullptr ? &view_ : nullptr; }
  void ForceRedraw() override { PostMessageW(view_.GetNativeWindow(), kProduceFrame, 0, 0); }
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND, UINT message, WPARAM, LPARAM) override {
    gRecord.offeredMessages.push_back(message);
    return std::nullopt;
  }

 private:
  StandInEngine engine_;
  StandInView view_;
};

}  // namespace

StandInRecord& LastStandInRecord() { return gRecord; }

std::unique_ptr<ViewController> CreateViewController(int width, int height, const EngineProject& project) {
  gRecord = StandInRecord{};
  gRecord.project = project;
  gRecord.width = width;
  gRecord.height = height;
  return std::make_unique<StandInViewController>(width, height);
}

UINT MonitorDpi(HMONITOR) {
  HDC screen = GetDC(nullptr);
  int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void ResyncEngineOutputStreams() {}

}  // namespace corvane::runner
