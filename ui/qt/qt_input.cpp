#include "ui/qt/qt_input.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <QMimeData>

#include <unordered_map>

namespace corvane::ui {
namespace {

// Keys by their X11 key code (evdev code + 8) to USB HID usages: the keys
// the application binds by place.
uint32_t hidUsageOf(quint32 x11) {
  static const std::unordered_map<quint32, uint32_t> table = [] {
    std::unordered_map<quint32, uint32_t> t;
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const quint32 rowStart[] = {24, 38, 52};
    for (int r = 0; r < 3; ++r) {
      for (int i = 0; rows[r][i]; ++i) t[rowStart[r] + quint32(i)] = uint32_t(0x04 + (rows[r][i] - 'a'));
    }
    for (quint32 i = 0; i < 9; ++i) t[10 + i] = 0x1E + i;  // 1..9
    t[19] = 0x27;                                            // 0
    const std::pair<quint32, uint32_t> rest[] = {
        {36, 0x28},  {9, 0x29},   {22, 0x2A},  {23, 0x2B},  {65, 0x2C},  {20, 0x2D},  {21, 0x2E},
        {34, 0x2F},  {35, 0x30},  {51, 0x31},  {47, 0x33},  {48, 0x34},  {49, 0x35},  {59, 0x36},
        {60, 0x37},  {61, 0x38},  {66, 0x39},  {67, 0x3A},  {68, 0x3B},  {69, 0x3C},  {70, 0x3D},
        {71, 0x3E},  {72, 0x3F},  {73, 0x40},  {74, 0x41},  {75, 0x42},  {76, 0x43},  {95, 0x44},
        {96, 0x45},  {118, 0x49}, {110, 0x4A}, {112, 0x4B}, {119, 0x4C}, {115, 0x4D}, {117, 0x4E},
        {114, 0x4F}, {113, 0x50}, {116, 0x51}, {111, 0x52}, {37, 0xE0},  {50, 0xE1},  {64, 0xE2},
        {133, 0xE3}, {105, 0xE4}, {62, 0xE5},  {108, 0xE6}, {134, 0xE7},
    };
    for (auto [k, v] : rest) t[k] = v;
    return t;
  }();
  auto it = table.find(x11);
  return it == table.end() ? 0 : it->second;
}

LogicalKey logicalOf(const QKeyEvent& e) {
  quint32 code = e.nativeScanCode();
  switch (e.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return LogicalKey::enter();
    case Qt::Key_Escape: return LogicalKey::escape();
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return LogicalKey::tab();
    case Qt::Key_Backspace: return LogicalKey::backspace();
    case Qt::Key_Delete: return LogicalKey::deleteKey();
    case Qt::Key_Left: return LogicalKey::arrowLeft();
    case Qt::Key_Right: return LogicalKey::arrowRight();
    case Qt::Key_Up: return LogicalKey::arrowUp();
    case Qt::Key_Down: return LogicalKey::arrowDown();
    case Qt::Key_Home: return LogicalKey::home();
    case Qt::Key_End: return LogicalKey::end();
    case Qt::Key_PageUp: return LogicalKey::pageUp();
    case Qt::Key_PageDown: return LogicalKey::pageDown();
    case Qt::Key_Shift: return code == 62 ? LogicalKey::shiftRight() : LogicalKey::shiftLeft();
    case Qt::Key_Control: return code == 105 ? LogicalKey::controlRight() : LogicalKey::controlLeft();
    // X11 gives the Alt keys the symbol Meta while Shift is held: the key's
    // place decides which modifier it is.
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
      if (code == 64) return LogicalKey::altLeft();
      if (code == 108) return LogicalKey::altRight();
      if (code == 133) return LogicalKey::metaLeft();
      if (code == 134) return LogicalKey::metaRight();
      return e.key() == Qt::Key_Alt || e.key() == Qt::Key_AltGr ? LogicalKey::altLeft() : LogicalKey::metaLeft();
    default: break;
  }
  int k = e.key();
  if (k >= 0x20 && k <= 0xFF) return LogicalKey::character(char32_t(QChar(k).toLower().unicode()));
  QString t = e.text();
  if (!t.isEmpty() && t[0].unicode() >= 0x20) return LogicalKey::character(char32_t(t.toCaseFolded().toUcs4().value(0)));
  return LogicalKey{uint32_t(0x200000 + k)};  // other keys: Qt's own number, above ours
}

}  // namespace

std::optional<KeyEvent> toKeyEvent(const QKeyEvent& e) {
  bool press = e.type() == QEvent::KeyPress;
  if (!press && e.isAutoRepeat()) return std::nullopt;
  KeyEvent out;
  out.kind = !press ? KeyEventKind::up : e.isAutoRepeat() ? KeyEventKind::repeat : KeyEventKind::down;
  out.logical = logicalOf(e);
  out.physical = PhysicalKey{hidUsageOf(e.nativeScanCode())};
  QString text = e.text();
  if (press && !text.isEmpty() && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F) {
    out.character = text.toStdString();
  }
  out.timeStamp = std::chrono::milliseconds(e.timestamp());
  return out;
}

void QtInputMethod::setClient(TextInputClient* client) {
  bool had = inner_.client() != nullptr;
  inner_.setClient(client);
  QInputMethod* im = QGuiApplication::inputMethod();
  if (!im) return;
  im->update(Qt::ImEnabled);
  if (client && !had) im->show();
  if (!client && had) {
    im->reset();
    im->hide();
  }
}

void QtInputMethod::setCaretRect(const Rect& rect) {
  if (rect == inner_.caretRect()) return;
  inner_.setCaretRect(rect);
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImCursorRectangle);
}

void QtInputMethod::resetComposition() {
  inner_.resetComposition();
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->reset();
}

Future<std::optional<std::string>> QtClipboard::getText() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return Future<std::optional<std::string>>::ready(std::nullopt);
  return Future<std::optional<std::string>>::ready(data->text().toStdString());
}

Future<void> QtClipboard::setText(std::string text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  Completer<void> done;
  done.complete();
  return done.future();
}

std::optional<QByteArray> QtClipboard::imagePng() const {
  QImage img = QGuiApplication::clipboard()->image();
  if (img.isNull()) return std::nullopt;
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  if (!img.save(&buf, "PNG")) return std::nullopt;
  return out;
}

bool QtClipboard::setImagePng(const QByteArray& png) {
  QImage img;
  if (!img.loadFromData(png)) return false;
  QGuiApplication::clipboard()->setImage(img);
  return true;
}

}  // namespace corvane::ui
