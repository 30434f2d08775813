#include "ui/qt/qt_program.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

#include "ui/qt/qt_input.h"
#include "ui/qt/qt_loop.h"
#include "ui/qt/qt_plugins.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/qt/qt_window_host.h"

namespace corvane::ui {
namespace {

bool isSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

class Program final : public QtProgram {
 public:
  Program(const std::function<std::unique_ptr<ViewBinding>()>& makeBinding)
      : binding_(makeBinding ? makeBinding() : std::make_unique<ViewBinding>()) {
    setTextShaper(std::make_shared<QtTextShaper>());
    if (!binding_->initialized()) binding_->initInstances();
    binding_->setInputMethod(std::make_unique<QtInputMethod>(binding_->focusManager()));
    binding_->setClipboard(std::make_unique<QtClipboard>());
    window_ = std::make_unique<QtWindowHost>(loop_, *binding_);
    window_->setTitle("Corvane");
    window_->onFramePresented = [this] {
      if (firstShown_) return;
      firstShown_ = true;
      if (onFirstFramePresented) onFirstFramePresented();
    };
    window_->onCloseRequested = [this] { return onCloseRequested && onCloseRequested(); };
    control_ = std::make_unique<QtWindowControl>(*window_);
  }
  ~Program() override {
    window_.reset();
    binding_.reset();
    setTextShaper(nullptr);
  }

  Loop& loop() override { return loop_.loop(); }
  ViewBinding& binding() override { return *binding_; }
  WindowControl& windowControl() override { return *control_; }
  UrlLauncher& urlLauncher() override { return urls_; }
  FilePicker& filePicker() override { return picker_; }
  ImageCodec& imageCodec() override { return codec_; }
  void quit(int code) override { loop_.quit(code); }

  int run(const std::function<void(QtProgram&)>& start) {
    loop_.runTask([&] { start(*this); });
    return loop_.run();
  }

 private:
  QtLoop loop_;
  std::unique_ptr<ViewBinding> binding_;
  std::unique_ptr<QtWindowHost> window_;
  std::unique_ptr<QtWindowControl> control_;
  QtUrlLauncher urls_;
  QtFilePicker picker_;
  QtImageCodec codec_;
  bool firstShown_ = false;
};

}  // namespace

std::string missingDisplayReason() {
  if (isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY")) return {};
  return "corvane-desktop: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

int runQtProgram(int argc, char** argv, const std::function<std::unique_ptr<ViewBinding>()>& makeBinding,
                 const std::function<void(QtProgram&)>& start) {
  std::string missing = missingDisplayReason();
  if (!missing.empty()) {
    std::fprintf(stderr, "%s\n", missing.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Corvane");
  QApplication::setQuitOnLastWindowClosed(true);
  int code = 0;
  {
    Program program(makeBinding);
    code = program.run(start);
  }
  return code;
}

}  // namespace corvane::ui
