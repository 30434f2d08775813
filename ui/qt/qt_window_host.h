// The application's one top-level window: a QWindow with a raster backing
// store that runs the binding's frames and shows its scene.
//
// A scheduled frame asks Qt for an update request, which Qt coalesces to
// the display's refresh; the frame (build, layout, paint) runs when it
// arrives, so at most one frame is in flight. Only the parts of the window
// under the layers that changed are painted again (see PipelineOwner's
// damage). The window reports its size, device pixel ratio, focus and
// lifecycle, and the platform settings it can read, to the binding's
// PlatformDispatcher; it turns Qt's mouse, wheel, key, input-method and
// drag-and-drop events into the UI layer's.
//
//   QtWindowHost window(qtLoop, binding);
//   window.resize(1280, 800);
//   window.show();
#pragma once

#include <QBackingStore>
#include <QImage>
#include <QWindow>

#include <map>

#include "ui/qt/qt_loop.h"
#include "ui/widgets/view_binding.h"

namespace corvane::ui {

class QtWindowHost final : public QWindow {
 public:
  QtWindowHost(QtLoop& loop, ViewBinding& binding);
  ~QtWindowHost() override;

  // Frames presented on the window so far.
  int64_t framesPresented() const { return presented_; }
  // Keeps a copy of each presented picture for lastPicture() (tests).
  void setKeepPictures(bool keep) { keepPictures_ = keep; }
  const QImage& lastPicture() const { return picture_; }
  // Called after each frame is presented (the program's first-frame line).
  std::function<void()> onFramePresented;
  // Asked when the user closes the window: true hides it instead.
  std::function<bool()> onCloseRequested;

  // Reads the platform settings again and reports what changed.
  void readPlatformSettings();

 protected:
  bool event(QEvent* e) override;
  void exposeEvent(QExposeEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void frame();
  void present(bool whole);
  void reportMetrics();
  void reportLifecycle();
  void pointer(PointerEvent e);
  void updateCursor();
  bool dragEvent(QEvent* e);
  bool inputMethodEvent(QEvent* e);

  QtLoop& loop_;
  ViewBinding& binding_;
  QBackingStore store_;
  int64_t presented_ = 0;
  bool keepPictures_ = false;
  bool wholeNext_ = true;
  QImage picture_;
  int nextPointer_ = 0;
  int downPointer_ = 0;
  int buttons_ = 0;
  std::optional<Offset> lastMouse_;
  std::optional<AppLifecycleState> reported_;
};

}  // namespace corvane::ui
