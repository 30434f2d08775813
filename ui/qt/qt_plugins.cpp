#include "ui/qt/qt_plugins.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFileDialog>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QUrl>

#include "ui/qt/qt_image_store.h"

namespace corvane::ui {
namespace {

Future<void> done() {
  Completer<void> c;
  c.complete();
  return c.future();
}

QByteArray bytesOf(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

}  // namespace

QtWindowControl::QtWindowControl(QWindow& window) : window_(window) {
  stateConnection_ = QObject::connect(&window_, &QWindow::windowStateChanged,
                                      [this](Qt::WindowState) { stateChanges_.notifyListeners(); });
}

// The window may outlive the control.
QtWindowControl::~QtWindowControl() { QObject::disconnect(stateConnection_); }

Future<void> QtWindowControl::ensureInitialized() {
  window_.create();
  return done();
}

Future<void> QtWindowControl::waitUntilReadyToShow(WindowOptions o) {
  if (!o.title.empty()) window_.setTitle(QString::fromStdString(o.title));
  if (o.minWidth > 0 || o.minHeight > 0) window_.setMinimumSize(QSize(int(o.minWidth), int(o.minHeight)));
  if (o.width > 0 && o.height > 0) window_.resize(int(o.width), int(o.height));
  // The application draws its own title bar.
  if (o.hiddenTitleBar) window_.setFlag(Qt::FramelessWindowHint, true);
  if (o.center) {
    if (QScreen* s = window_.screen()) {
      QRect area = s->availableGeometry();
      window_.setPosition(area.center() - QPoint(window_.width() / 2, window_.height() / 2));
    }
  }
  return done();
}

Future<void> QtWindowControl::show() {
  window_.show();
  return done();
}

Future<void> QtWindowControl::maximize() {
  window_.showMaximized();
  return done();
}

Future<void> QtWindowControl::focus() {
  window_.requestActivate();
  return done();
}

Future<bool> QtWindowControl::isMinimized() {
  return Future<bool>::ready(window_.visibility() == QWindow::Minimized);
}

Future<void> QtWindowControl::restore() {
  window_.showNormal();
  return done();
}

Future<void> QtWindowControl::minimize() {
  window_.showMinimized();
  return done();
}

Future<void> QtWindowControl::unmaximize() {
  window_.showNormal();
  return done();
}

Future<void> QtWindowControl::close() {
  window_.close();
  return done();
}

Future<bool> QtWindowControl::isMaximized() {
  return Future<bool>::ready(window_.windowStates().testFlag(Qt::WindowMaximized));
}

Future<bool> QtWindowControl::isFullScreen() {
  return Future<bool>::ready(window_.windowStates().testFlag(Qt::WindowFullScreen));
}

Future<void> QtWindowControl::setFullScreen(bool on) {
  if (on) {
    window_.showFullScreen();
  } else {
    window_.showNormal();
  }
  return done();
}

Future<void> QtWindowControl::startDragging() {
  window_.startSystemMove();
  return done();
}

Future<bool> QtUrlLauncher::openUrl(std::string url) {
  if (!isOpenableWebAddress(url)) return Future<bool>::ready(false);
  return Future<bool>::ready(QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode)));
}

Future<bool> QtUrlLauncher::revealFile(std::string path) {
  const QFileInfo file(QString::fromStdString(path));
  if (path.empty() || !file.isFile()) return Future<bool>::ready(false);
  return Future<bool>::ready(QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath())));
}

Future<std::vector<std::string>> QtFilePicker::pickFiles(FilePickOptions o) {
  Completer<std::vector<std::string>> result;
  auto* dialog = new QFileDialog(nullptr, QString::fromStdString(o.title), QString::fromStdString(o.initialDirectory));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(o.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!o.extensions.empty()) {
    QStringList patterns;
    for (const std::string& e : o.extensions) patterns << "*." + QString::fromStdString(e);
    dialog->setNameFilter(patterns.join(' '));
  }
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::filesSelected, [result, answered](const QStringList& files) mutable {
    if (*answered) return;
    *answered = true;
    std::vector<std::string> out;
    for (const QString& f : files) out.push_back(f.toStdString());
    result.complete(std::move(out));
  });
  QObject::connect(dialog, &QDialog::finished, [result, answered](int) mutable {
    if (*answered) return;
    *answered = true;
    result.complete({});
  });
  dialog->open();
  return result.future();
}

Future<std::optional<std::string>> QtFilePicker::pickFolder(std::string title, std::string initialDirectory) {
  Completer<std::optional<std::string>> result;
  auto* dialog = new QFileDialog(nullptr, QString::fromStdString(title), QString::fromStdString(initialDirectory));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::fileSelected, [result, answered](const QString& dir) mutable {
    if (*answered) return;
    *answered = true;
    result.complete(dir.toStdString());
  });
  QObject::connect(dialog, &QDialog::finished, [result, answered](int) mutable {
    if (*answered) return;
    *answered = true;
    result.complete(std::nullopt);
  });
  dialog->open();
  return result.future();
}

DecodedImage QtImageCodec::decode(const std::string& id, const std::vector<uint8_t>& bytes, TargetSize target) {
  QByteArray data = bytesOf(bytes);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  QSize natural = reader.size();
  if (natural.isValid() && (target.width || target.height)) {
    double w = target.width.value_or(0), h = target.height.value_or(0);
    if (w <= 0) w = natural.width() * h / natural.height();
    if (h <= 0) h = natural.height() * w / natural.width();
    reader.setScaledSize(QSize(std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h)))));
  }
  int frames = std::max(1, reader.imageCount());
  QImage img = reader.read();
  if (img.isNull()) throw ImageDecodeError("not an image this codec reads: " + reader.errorString().toStdString());
  DecodedImage out;
  out.image = QtImageStore::instance().add(id, img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  out.frameCount = frames;
  return out;
}

std::vector<uint8_t> QtImageCodec::encodePng(const ImageRef& image) {
  const QImage* img = QtImageStore::instance().find(image.id);
  if (!img) throw ImageDecodeError("no decoded image " + image.id);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!img->save(&buffer, "PNG")) throw ImageDecodeError("PNG encoding failed");
  return std::vector<uint8_t>(out.begin(), out.end());
}

ImageRef QtImageCodec::renderSvg(const std::string& id, const std::vector<uint8_t>& svg, int width, int height) {
  QSvgRenderer renderer(bytesOf(svg));
  if (!renderer.isValid()) throw ImageDecodeError("not an SVG document");
  QImage img(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  renderer.render(&p);
  p.end();
  return QtImageStore::instance().add(id, std::move(img));
}

}  // namespace corvane::ui
