// The platform plug-ins on Qt: window control of the window host, opening
// web addresses in the desktop's browser, the native file and folder
// pickers, and the image codec (Qt's image readers and SVG renderer).
//
//   QtWindowControl control(window);
//   co_await control.waitUntilReadyToShow({.width = 1280, .height = 800});
#pragma once

#include <QWindow>

#include "ui/painting/image_codec.h"
#include "ui/services/file_picker.h"
#include "ui/services/url_launcher.h"
#include "ui/services/window_control.h"

namespace corvane::ui {

class QtWindowControl final : public WindowControl {
 public:
  explicit QtWindowControl(QWindow& window);
  ~QtWindowControl() override;
  QtWindowControl(const QtWindowControl&) = delete;
  QtWindowControl& operator=(const QtWindowControl&) = delete;
  Future<void> ensureInitialized() override;
  Future<void> waitUntilReadyToShow(WindowOptions options) override;
  Future<void> show() override;
  Future<void> maximize() override;
  Future<void> focus() override;
  Future<bool> isMinimized() override;
  Future<void> restore() override;
  Future<void> minimize() override;
  Future<void> unmaximize() override;
  Future<void> close() override;
  Future<bool> isMaximized() override;
  Future<bool> isFullScreen() override;
  Future<void> setFullScreen(bool on) override;
  Future<void> startDragging() override;
  Listenable* stateChanges() override { return &stateChanges_; }

 private:
  QWindow& window_;
  ChangeNotifier stateChanges_;
  QMetaObject::Connection stateConnection_;
};

class QtUrlLauncher final : public UrlLauncher {
 public:
  Future<bool> openUrl(std::string url) override;
  Future<bool> revealFile(std::string path) override;
};

// Needs a QApplication (the dialogs are widgets); the picker is modal to the
// application and returns to the event loop while open.
class QtFilePicker final : public FilePicker {
 public:
  Future<std::vector<std::string>> pickFiles(FilePickOptions options) override;
  Future<std::optional<std::string>> pickFolder(std::string title, std::string initialDirectory) override;
};

class QtImageCodec final : public ImageCodec {
 public:
  DecodedImage decode(const std::string& id, const std::vector<uint8_t>& bytes, TargetSize target = {}) override;
  std::vector<uint8_t> encodePng(const ImageRef& image) override;
  ImageRef renderSvg(const std::string& id, const std::vector<uint8_t>& svg, int width, int height) override;
};

}  // namespace corvane::ui
