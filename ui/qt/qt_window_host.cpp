#include "ui/qt/qt_window_host.h"

#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QUrl>
#include <QFileInfo>
#include <QtGui/QDropEvent>

#include "ui/qt/qt_canvas.h"
#include "ui/qt/qt_input.h"

namespace corvane::ui {
namespace {

int buttonsOf(Qt::MouseButtons b) {
  int out = 0;
  if (b & Qt::LeftButton) out |= kPrimaryButton;
  if (b & Qt::RightButton) out |= kSecondaryButton;
  if (b & Qt::MiddleButton) out |= kMiddleButton;
  return out;
}

Offset toOffset(QPointF p) { return {p.x(), p.y()}; }

Duration stamp(const QInputEvent& e) { return std::chrono::milliseconds(e.timestamp()); }

Qt::CursorShape toQtCursor(MouseCursor c) {
  switch (c) {
    case MouseCursor::click: return Qt::PointingHandCursor;
    case MouseCursor::text: return Qt::IBeamCursor;
    case MouseCursor::resizeColumn: return Qt::SplitHCursor;
    case MouseCursor::resizeRow: return Qt::SplitVCursor;
    default: return Qt::ArrowCursor;
  }
}

std::vector<DropItem> dropItemsOf(const QMimeData* data) {
  std::vector<DropItem> items;
  if (!data) return items;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    QString path = url.toLocalFile();
    items.push_back({path.toStdString(), QFileInfo(path).isDir()});
  }
  return items;
}

}  // namespace

QtWindowHost::QtWindowHost(QtLoop& loop, ViewBinding& binding) : loop_(loop), binding_(binding), store_(this) {
  setSurfaceType(QSurface::RasterSurface);
  create();
  binding_.requestVsync = [this] { requestUpdate(); };
  if (binding_.hasScheduledFrame()) requestUpdate();
  readPlatformSettings();
  reportMetrics();
}

QtWindowHost::~QtWindowHost() { binding_.requestVsync = nullptr; }

void QtWindowHost::readPlatformSettings() {
  // Qt 6.4 has no colour-scheme hint: a dark window colour in the
  // application palette means a dark desktop.
  QColor window = QGuiApplication::palette().color(QPalette::Window);
  Brightness b = window.lightness() < 128 ? Brightness::dark : Brightness::light;
  std::string locale = QLocale::system().bcp47Name().toStdString();
  loop_.runTask([&] {
    PlatformDispatcher& p = binding_.platform();
    p.setPlatformBrightness(b);
    if (!locale.empty() && locale != "C") p.setLocale(locale);
  });
}

void QtWindowHost::reportMetrics() {
  WindowMetrics m{Size{double(width()), double(height())}, devicePixelRatio()};
  if (m.size.isEmpty()) return;
  loop_.runTask([&] { binding_.platform().setMetrics(m); });
}

void QtWindowHost::reportLifecycle() {
  AppLifecycleState s = !isExposed() || visibility() == QWindow::Minimized || visibility() == QWindow::Hidden
                            ? AppLifecycleState::hidden
                        : isActive() ? AppLifecycleState::resumed
                                     : AppLifecycleState::inactive;
  if (reported_ == s) return;
  reported_ = s;
  loop_.runTask([&] { binding_.handleAppLifecycleStateChanged(s); });
}

bool QtWindowHost::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::UpdateRequest:
      frame();
      return true;
    case QEvent::Close:
      if (onCloseRequested && onCloseRequested()) {
        e->ignore();
        hide();
        return true;
      }
      break;
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
      reportLifecycle();
      break;
    case QEvent::ApplicationPaletteChange:
    case QEvent::LocaleChange:
      readPlatformSettings();
      break;
    case QEvent::ScreenChangeInternal:
      reportMetrics();
      break;
    case QEvent::Leave:
      if (lastMouse_) {
        // Far outside every box: the regions under the mouse are told it left.
        pointer({.kind = PointerEventKind::hover, .position = {-1e6, -1e6}});
        lastMouse_.reset();
      }
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
      return dragEvent(e);
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
      return inputMethodEvent(e);
    default:
      break;
  }
  return QWindow::event(e);
}

void QtWindowHost::frame() {
  if (binding_.hasScheduledFrame()) loop_.runTask([&] { binding_.handleFrame(); });
  present(false);
}

void QtWindowHost::present(bool whole) {
  if (!isExposed()) {
    wholeNext_ = true;
    return;
  }
  QSize sz = size();
  if (sz.isEmpty()) return;
  PipelineOwner& pipeline = binding_.pipelineOwner();
  std::vector<Rect> damage = pipeline.takeDamage();
  QRegion region;
  if (whole || wholeNext_ || store_.size() != sz) {
    if (store_.size() != sz) store_.resize(sz);
    region = QRegion(QRect(QPoint(), sz));
  } else {
    for (const Rect& r : damage) {
      QRect px = QRectF(r.left, r.top, r.width(), r.height()).toAlignedRect() & QRect(QPoint(), sz);
      if (!px.isEmpty()) region += px;
    }
  }
  wholeNext_ = false;
  const MonoTime rasterStart = loop_.loop().now();
  if (region.isEmpty()) {
    // A frame that changed nothing on screen needed no raster.
    binding_.frameRasterized(rasterStart, rasterStart);
    return;
  }
  store_.beginPaint(region);
  QPaintDevice* device = store_.paintDevice();
  {
    QPainter painter(device);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRegion(region);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(region.boundingRect(), Qt::white);  // under the scene: the window's own colour
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QtCanvas canvas(painter);
    QRect b = region.boundingRect();
    Rect clip = Rect::fromLTWH(b.x(), b.y(), b.width(), b.height());
    paintScene(canvas, binding_.renderView().scene(), &clip);
  }
  if (keepPictures_ && device->devType() == QInternal::Image) picture_ = static_cast<QImage*>(device)->copy();
  store_.endPaint();
  store_.flush(region);
  binding_.frameRasterized(rasterStart, loop_.loop().now());
  ++presented_;
  if (onFramePresented) onFramePresented();
}

void QtWindowHost::exposeEvent(QExposeEvent*) {
  reportLifecycle();
  if (!isExposed()) return;
  // A frame that is due (a resize's) comes first, so the first picture
  // shown already has the window's size.
  wholeNext_ = true;
  if (binding_.hasScheduledFrame()) {
    frame();
  } else {
    present(true);
  }
}

void QtWindowHost::resizeEvent(QResizeEvent*) {
  reportMetrics();
  wholeNext_ = true;
}

void QtWindowHost::focusInEvent(QFocusEvent*) { reportLifecycle(); }

void QtWindowHost::focusOutEvent(QFocusEvent*) {
  loop_.runTask([&] { binding_.focusManager().keyboard().clearState(); });
  reportLifecycle();
}

void QtWindowHost::pointer(PointerEvent e) {
  if (e.kind == PointerEventKind::hover || e.kind == PointerEventKind::move || e.kind == PointerEventKind::down) {
    e.delta = lastMouse_ ? e.position - *lastMouse_ : Offset{};
    lastMouse_ = e.position;
  }
  loop_.runTask([&] { binding_.gestures().handlePointerEvent(e); });
  updateCursor();
}

void QtWindowHost::updateCursor() { setCursor(QCursor(toQtCursor(binding_.gestures().currentCursor()))); }

void QtWindowHost::mousePressEvent(QMouseEvent* e) {
  int held = buttonsOf(e->buttons());
  if (buttons_ != 0) {
    // Another button while one is held: the pointer goes on with more buttons.
    buttons_ = held;
    pointer({.kind = PointerEventKind::move, .pointer = downPointer_, .buttons = held,
             .position = toOffset(e->position()), .timeStamp = stamp(*e)});
    return;
  }
  buttons_ = held;
  downPointer_ = ++nextPointer_;
  pointer({.kind = PointerEventKind::down, .pointer = downPointer_, .buttons = held,
           .position = toOffset(e->position()), .timeStamp = stamp(*e)});
}

// The second press of a double click is a press like the first; the
// recognizers tell double taps themselves.
void QtWindowHost::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void QtWindowHost::mouseReleaseEvent(QMouseEvent* e) {
  int held = buttonsOf(e->buttons());
  if (buttons_ == 0) return;
  if (held != 0) {
    buttons_ = held;
    pointer({.kind = PointerEventKind::move, .pointer = downPointer_, .buttons = held,
             .position = toOffset(e->position()), .timeStamp = stamp(*e)});
    return;
  }
  int released = buttons_;
  buttons_ = 0;
  pointer({.kind = PointerEventKind::up, .pointer = downPointer_, .buttons = released,
           .position = toOffset(e->position()), .timeStamp = stamp(*e)});
}

void QtWindowHost::mouseMoveEvent(QMouseEvent* e) {
  bool down = buttons_ != 0;
  pointer({.kind = down ? PointerEventKind::move : PointerEventKind::hover, .pointer = down ? downPointer_ : 0,
           .buttons = buttons_, .position = toOffset(e->position()), .timeStamp = stamp(*e)});
}

void QtWindowHost::wheelEvent(QWheelEvent* e) {
  // Positive dy scrolls the content up (towards its end). A wheel notch is
  // 120 units of angle; a trackpad reports pixels.
  bool pixels = !e->pixelDelta().isNull();
  QPointF d = pixels ? QPointF(e->pixelDelta()) : QPointF(e->angleDelta()) / 120.0 * 50.0;
  pointer({.kind = PointerEventKind::scroll,
           .device = pixels ? PointerDeviceKind::trackpad : PointerDeviceKind::mouse,
           .position = toOffset(e->position()),
           .scrollDelta = {-d.x(), -d.y()},
           .timeStamp = stamp(*e)});
}

void QtWindowHost::keyPressEvent(QKeyEvent* e) {
  std::optional<KeyEvent> k = toKeyEvent(*e);
  if (!k) return;
  bool handled = false;
  loop_.runTask([&] { handled = binding_.focusManager().handleKeyEvent(*k); });
  e->setAccepted(handled);
}

void QtWindowHost::keyReleaseEvent(QKeyEvent* e) { keyPressEvent(e); }

bool QtWindowHost::dragEvent(QEvent* e) {
  FileDragEvent fe;
  if (e->type() == QEvent::DragLeave) {
    fe.kind = FileDragKind::leave;
  } else {
    auto* de = static_cast<QDropEvent*>(e);
    fe.items = dropItemsOf(de->mimeData());
    if (fe.items.empty()) {
      de->ignore();
      return true;
    }
    fe.kind = e->type() == QEvent::DragEnter ? FileDragKind::enter
              : e->type() == QEvent::DragMove ? FileDragKind::over
                                              : FileDragKind::drop;
    fe.position = toOffset(de->position());
  }
  bool taken = false;
  loop_.runTask([&] { taken = binding_.fileDrops().handle(fe); });
  if (e->type() != QEvent::DragLeave) {
    auto* de = static_cast<QDropEvent*>(e);
    de->setDropAction(Qt::CopyAction);
    de->accept();
    if (e->type() == QEvent::Drop && !taken) de->ignore();
  }
  return true;
}

bool QtWindowHost::inputMethodEvent(QEvent* e) {
  auto* ime = dynamic_cast<QtInputMethod*>(&binding_.inputMethod());
  if (e->type() == QEvent::InputMethodQuery) {
    auto* q = static_cast<QInputMethodQueryEvent*>(e);
    if (q->queries() & Qt::ImEnabled) q->setValue(Qt::ImEnabled, ime && ime->client() != nullptr);
    if (ime && (q->queries() & Qt::ImCursorRectangle)) {
      const Rect& r = ime->caretRect();
      q->setValue(Qt::ImCursorRectangle, QRectF(r.left, r.top, r.width(), r.height()));
    }
    q->accept();
    return true;
  }
  auto* im = static_cast<QInputMethodEvent*>(e);
  if (!ime) return false;
  std::string commit = im->commitString().toStdString();
  std::string preedit = im->preeditString().toStdString();
  int cursor = int(im->preeditString().size());
  for (const QInputMethodEvent::Attribute& a : im->attributes()) {
    if (a.type == QInputMethodEvent::Cursor) cursor = a.start;
  }
  loop_.runTask([&] {
    if (!commit.empty() || (preedit.empty() && ime->composing())) ime->commit(commit);
    if (!preedit.empty()) ime->compose(preedit, cursor);
  });
  im->accept();
  return true;
}

}  // namespace corvane::ui
