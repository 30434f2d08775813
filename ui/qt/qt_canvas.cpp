#include "ui/qt/qt_canvas.h"

#include <QImage>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "ui/qt/qt_image_store.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/text/paragraph.h"

namespace corvane::ui {

QTransform toQTransform(const Transform2D& m) { return QTransform(m.a, m.b, m.c, m.d, m.tx, m.ty); }
QColor toQColor(Color c) { return QColor::fromRgba(c.argb); }

namespace {

QRectF toQRect(const Rect& r) { return QRectF(r.left, r.top, r.width(), r.height()); }

QPainter::CompositionMode toQMode(BlendMode m) {
  switch (m) {
    case BlendMode::clear: return QPainter::CompositionMode_Clear;
    case BlendMode::src: return QPainter::CompositionMode_Source;
    case BlendMode::dst: return QPainter::CompositionMode_Destination;
    case BlendMode::srcOver: return QPainter::CompositionMode_SourceOver;
    case BlendMode::dstOver: return QPainter::CompositionMode_DestinationOver;
    case BlendMode::srcIn: return QPainter::CompositionMode_SourceIn;
    case BlendMode::dstIn: return QPainter::CompositionMode_DestinationIn;
    case BlendMode::srcOut: return QPainter::CompositionMode_SourceOut;
    case BlendMode::dstOut: return QPainter::CompositionMode_DestinationOut;
    case BlendMode::modulate:
    case BlendMode::multiply: return QPainter::CompositionMode_Multiply;
    case BlendMode::screen: return QPainter::CompositionMode_Screen;
  }
  return QPainter::CompositionMode_SourceOver;
}

template <class G, class S>
void addStops(G& g, const S& s) {
  const size_t n = s.colors.size();
  for (size_t i = 0; i < n; ++i) {
    double at = i < s.stops.size() ? s.stops[i] : (n == 1 ? 0.0 : double(i) / double(n - 1));
    g.setColorAt(std::clamp(at, 0.0, 1.0), toQColor(s.colors[i]));
  }
}

QBrush brushFor(const Paint& p) {
  if (!p.shader && p.radial) {
    const RadialGradientShader& r = *p.radial;
    QRadialGradient g(QPointF(r.center.dx, r.center.dy), r.radius);
    addStops(g, r);
    return QBrush(g);
  }
  if (!p.shader) return QBrush(toQColor(p.color));
  const LinearGradientShader& s = *p.shader;
  QLinearGradient g(QPointF(s.from.dx, s.from.dy), QPointF(s.to.dx, s.to.dy));
  size_t n = s.colors.size();
  for (size_t i = 0; i < n; ++i) {
    double at = i < s.stops.size() ? s.stops[i] : (n == 1 ? 0.0 : double(i) / double(n - 1));
    g.setColorAt(std::clamp(at, 0.0, 1.0), toQColor(s.colors[i]));
  }
  return QBrush(g);
}

QPen penFor(const Paint& p) {
  QPen pen(brushFor(p), p.strokeWidth);
  pen.setCapStyle(p.strokeCap == StrokeCap::round    ? Qt::RoundCap
                  : p.strokeCap == StrokeCap::square ? Qt::SquareCap
                                                     : Qt::FlatCap);
  pen.setJoinStyle(p.strokeJoin == StrokeJoin::round   ? Qt::RoundJoin
                   : p.strokeJoin == StrokeJoin::bevel ? Qt::BevelJoin
                                                       : Qt::MiterJoin);
  return pen;
}

QPainterPath toQPath(const Path& path) {
  QPainterPath q;
  for (const Path::Segment& s : path.segments()) {
    switch (s.verb) {
      case Path::Verb::move: q.moveTo(s.p1.dx, s.p1.dy); break;
      case Path::Verb::line: q.lineTo(s.p1.dx, s.p1.dy); break;
      case Path::Verb::quad: q.quadTo(s.p1.dx, s.p1.dy, s.p2.dx, s.p2.dy); break;
      case Path::Verb::cubic: q.cubicTo(s.p1.dx, s.p1.dy, s.p2.dx, s.p2.dy, s.p3.dx, s.p3.dy); break;
      case Path::Verb::close: q.closeSubpath(); break;
    }
  }
  return q;
}

// Elliptical corners of their own radii, clockwise from the top left.
QPainterPath toQPath(const RRect& r) {
  QPainterPath q;
  const Rect& b = r.rect;
  auto rad = [&](Radius x) {
    return Radius{std::clamp(x.x, 0.0, b.width() / 2), std::clamp(x.y, 0.0, b.height() / 2)};
  };
  Radius tl = rad(r.topLeft), tr = rad(r.topRight), br = rad(r.bottomRight), bl = rad(r.bottomLeft);
  if (tl == tr && tr == br && br == bl) {
    q.addRoundedRect(toQRect(b), tl.x, tl.y);
    return q;
  }
  q.moveTo(b.left + tl.x, b.top);
  q.lineTo(b.right - tr.x, b.top);
  q.arcTo(QRectF(b.right - 2 * tr.x, b.top, 2 * tr.x, 2 * tr.y), 90, -90);
  q.lineTo(b.right, b.bottom - br.y);
  q.arcTo(QRectF(b.right - 2 * br.x, b.bottom - 2 * br.y, 2 * br.x, 2 * br.y), 0, -90);
  q.lineTo(b.left + bl.x, b.bottom);
  q.arcTo(QRectF(b.left, b.bottom - 2 * bl.y, 2 * bl.x, 2 * bl.y), 270, -90);
  q.lineTo(b.left, b.top + tl.y);
  q.arcTo(QRectF(b.left, b.top, 2 * tl.x, 2 * tl.y), 180, -90);
  q.closeSubpath();
  return q;
}

// Three box blurs of these sizes approximate a Gaussian of `sigma`.
std::array<int, 3> boxSizes(double sigma) {
  double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int wl = int(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  int wu = wl + 2;
  double mIdeal = (12 * sigma * sigma - 3.0 * wl * wl - 4.0 * 3 * wl - 3 * 3) / (-4.0 * wl - 4);
  int m = int(std::lround(mIdeal));
  std::array<int, 3> out{};
  for (int i = 0; i < 3; ++i) out[size_t(i)] = i < m ? wl : wu;
  return out;
}

// One box pass of radius r over `n` pixels `stride` apart (4 channels).
void boxPass(uint8_t* data, int n, int stride, int r, std::vector<uint8_t>& tmp) {
  if (r <= 0 || n <= 1) return;
  tmp.resize(size_t(n) * 4);
  for (int c = 0; c < 4; ++c) {
    int sum = 0, w = 2 * r + 1;
    auto at = [&](int i) -> int { return i < 0 || i >= n ? 0 : data[size_t(i) * size_t(stride) + size_t(c)]; };
    for (int i = -r; i <= r; ++i) sum += at(i);
    for (int i = 0; i < n; ++i) {
      tmp[size_t(i) * 4 + size_t(c)] = uint8_t((sum + w / 2) / w);
      sum += at(i + r + 1) - at(i - r);
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 4; ++c) data[size_t(i) * size_t(stride) + size_t(c)] = tmp[size_t(i) * 4 + size_t(c)];
  }
}

void blurImage(QImage& img, double sigma) {
  if (sigma <= 0.2) return;
  std::vector<uint8_t> tmp;
  int w = img.width(), h = img.height();
  uint8_t* bits = img.bits();
  auto bpl = size_t(img.bytesPerLine());
  for (int box : boxSizes(sigma)) {
    int r = (box - 1) / 2;
    for (int y = 0; y < h; ++y) boxPass(bits + size_t(y) * bpl, w, 4, r, tmp);
    for (int x = 0; x < w; ++x) boxPass(bits + size_t(x) * 4, h, int(bpl), r, tmp);
  }
}

double scaleOf(const QTransform& t) { return std::sqrt(std::abs(t.determinant())); }

}  // namespace

// A painter to draw on: the caller's, or a layer's own image.
struct QtCanvas::Frame {
  QPainter* painter = nullptr;
  QTransform base;  // logical canvas coordinates → this painter's coordinates
  std::unique_ptr<QImage> image;
  std::unique_ptr<QPainter> owned;
  QPointF origin;  // where the image goes on the frame below
  double alpha = 1;
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
};

QPainter& QtCanvas::painter() { return *frames_.back().painter; }

QtCanvas::QtCanvas(QPainter& painter, double devicePixelRatio) {
  Frame f;
  f.painter = &painter;
  f.base = painter.worldTransform() * QTransform::fromScale(devicePixelRatio, devicePixelRatio);
  frames_.push_back(std::move(f));
  apply();
}

QtCanvas::~QtCanvas() {
  while (!saved_.empty()) restore();
}

void QtCanvas::apply() {
  Frame& f = frames_.back();
  f.painter->setWorldTransform(toQTransform(transform_) * f.base);
}

void QtCanvas::setTransform(const Transform2D& m) {
  transform_ = m;
  apply();
}

void QtCanvas::save() {
  saved_.push_back({transform_, false});
  painter().save();
}

void QtCanvas::saveLayer(const Rect& bounds, const Paint& paint) {
  saved_.push_back({transform_, true});
  Frame& below = frames_.back();
  QPainter& bp = *below.painter;
  // The layer's extent on the painter below: its bounds, inside the clip
  // and the device.
  QRectF area = (toQTransform(transform_) * below.base).mapRect(toQRect(bounds));
  QPaintDevice* dev = bp.device();
  double dpr = dev->devicePixelRatioF();
  area &= QRectF(0, 0, dev->width() / dpr, dev->height() / dpr);
  if (bp.hasClipping()) area &= bp.worldTransform().mapRect(bp.clipBoundingRect());
  QRect px = QRectF(area.topLeft() * dpr, area.size() * dpr).toAlignedRect();
  Frame f;
  f.origin = QPointF(px.topLeft()) / dpr;
  f.image = std::make_unique<QImage>(std::max(1, px.width()), std::max(1, px.height()),
                                     QImage::Format_ARGB32_Premultiplied);
  f.image->setDevicePixelRatio(dpr);
  f.image->fill(Qt::transparent);
  f.owned = std::make_unique<QPainter>(f.image.get());
  f.owned->setRenderHints(bp.renderHints());
  f.painter = f.owned.get();
  f.base = below.base * QTransform::fromTranslate(-f.origin.x(), -f.origin.y());
  f.alpha = paint.color.opacity();
  f.mode = toQMode(paint.blendMode);
  frames_.push_back(std::move(f));
  apply();
}

void QtCanvas::restore() {
  if (saved_.empty()) return;
  Saved s = saved_.back();
  saved_.pop_back();
  if (!s.layer) {
    painter().restore();
  } else {
    Frame top = std::move(frames_.back());
    frames_.pop_back();
    top.owned->end();
    QPainter& p = *frames_.back().painter;
    p.save();
    p.resetTransform();
    p.setOpacity(p.opacity() * top.alpha);
    p.setCompositionMode(top.mode);
    p.drawImage(top.origin, *top.image);
    p.restore();
  }
  transform_ = s.transform;
  apply();
}

void QtCanvas::clipRect(const Rect& r) { painter().setClipRect(toQRect(r), Qt::IntersectClip); }

void QtCanvas::clipRRect(const RRect& r) {
  if (r.isRect()) return clipRect(r.rect);
  painter().setClipPath(toQPath(r), Qt::IntersectClip);
}

void QtCanvas::clipPath(const Path& p) { painter().setClipPath(toQPath(p), Qt::IntersectClip); }

void QtCanvas::blurred(const QRectF& logicalBounds, const Paint& p, const std::function<void(QPainter&)>& draw) {
  Frame& f = frames_.back();
  QPainter& fp = *f.painter;
  QTransform full = toQTransform(transform_) * f.base;
  double dpr = fp.device()->devicePixelRatioF();
  double sigma = p.blurSigma * scaleOf(full) * dpr;  // in device pixels
  double margin = std::ceil(3 * sigma);
  QRectF area = full.mapRect(logicalBounds);
  QRect px = QRectF(area.topLeft() * dpr, area.size() * dpr).toAlignedRect().adjusted(-int(margin), -int(margin),
                                                                                        int(margin), int(margin));
  QRect dev(0, 0, fp.device()->width(), fp.device()->height());
  QRect kept = px & dev.adjusted(-int(margin), -int(margin), int(margin), int(margin));
  if (kept.isEmpty()) return;
  QImage img(kept.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter ip(&img);
    ip.setRenderHint(QPainter::Antialiasing, p.antiAlias);
    ip.setWorldTransform(full * QTransform::fromScale(dpr, dpr) * QTransform::fromTranslate(-kept.x(), -kept.y()));
    draw(ip);
  }
  blurImage(img, sigma);
  img.setDevicePixelRatio(dpr);
  fp.save();
  fp.resetTransform();
  fp.setCompositionMode(toQMode(p.blendMode));
  fp.drawImage(QPointF(kept.topLeft()) / dpr, img);
  fp.restore();
}

void QtCanvas::drawShape(const QPainterPath& shape, const Paint& p, bool stroke) {
  auto draw = [&](QPainter& q) {
    if (stroke) {
      q.setPen(penFor(p));
      q.setBrush(Qt::NoBrush);
    } else {
      q.setPen(Qt::NoPen);
      q.setBrush(brushFor(p));
    }
    q.drawPath(shape);
  };
  if (p.blurSigma > 0) {
    QRectF b = shape.boundingRect();
    if (stroke) b.adjust(-p.strokeWidth, -p.strokeWidth, p.strokeWidth, p.strokeWidth);
    blurred(b, p, draw);
    return;
  }
  QPainter& q = painter();
  q.save();
  q.setRenderHint(QPainter::Antialiasing, p.antiAlias);
  q.setCompositionMode(toQMode(p.blendMode));
  draw(q);
  q.restore();
}

void QtCanvas::drawRect(const Rect& r, const Paint& p) {
  QPainterPath path;
  path.addRect(toQRect(r));
  drawShape(path, p, p.style == PaintStyle::stroke);
}

void QtCanvas::drawRRect(const RRect& r, const Paint& p) { drawShape(toQPath(r), p, p.style == PaintStyle::stroke); }

void QtCanvas::drawCircle(Offset c, double radius, const Paint& p) {
  QPainterPath path;
  path.addEllipse(QPointF(c.dx, c.dy), radius, radius);
  drawShape(path, p, p.style == PaintStyle::stroke);
}

void QtCanvas::drawLine(Offset a, Offset b, const Paint& p) {
  QPainterPath path;
  path.moveTo(a.dx, a.dy);
  path.lineTo(b.dx, b.dy);
  drawShape(path, p, true);  // a line is always stroked
}

void QtCanvas::drawPath(const Path& path, const Paint& p) { drawShape(toQPath(path), p, p.style == PaintStyle::stroke); }

void QtCanvas::drawImageRect(const ImageRef& image, const Rect& src, const Rect& dst, const Paint& p) {
  const QImage* img = QtImageStore::instance().find(image.id);
  if (!img) return;
  QPainter& q = painter();
  q.save();
  q.setRenderHint(QPainter::SmoothPixmapTransform, p.antiAlias);
  q.setCompositionMode(toQMode(p.blendMode));
  q.setOpacity(q.opacity() * p.color.opacity());
  // The reference's size may differ from the decoded image's (a decode at a
  // target size): source rectangles are in the reference's pixels.
  double sx = image.width > 0 ? img->width() / double(image.width) : 1;
  double sy = image.height > 0 ? img->height() / double(image.height) : 1;
  q.drawImage(toQRect(dst), *img, QRectF(src.left * sx, src.top * sy, src.width() * sx, src.height() * sy));
  q.restore();
}

void QtCanvas::drawParagraph(const TextLayout& layout, Offset at) {
  QPainter& q = painter();
  q.save();
  q.setRenderHint(QPainter::TextAntialiasing, true);
  if (const auto* para = dynamic_cast<const Paragraph*>(&layout)) {
    paintParagraph(q, *para, at);
  } else {
    q.drawText(QPointF(at.dx, at.dy + q.fontMetrics().ascent()), QString::fromStdString(layout.plainText()));
  }
  q.restore();
}

void paintScene(QtCanvas& canvas, const RecordingCanvas& scene, const Rect* clip) {
  Transform2D base = canvas.currentTransform();
  for (const PaintOp& op : scene.ops()) {
    Transform2D t = base * op.transform;
    auto visible = [&] { return !clip || !t.applyRect(op.rect.inflate(op.inflation())).intersect(*clip).isEmpty(); };
    switch (op.kind) {
      case PaintOp::Kind::save: canvas.save(); continue;
      case PaintOp::Kind::restore: canvas.restore(); continue;
      case PaintOp::Kind::picture:
        if (op.picture && visible()) {
          canvas.save();
          canvas.setTransform(t);
          paintScene(canvas, *op.picture, clip);
          canvas.restore();
        }
        continue;
      default: break;
    }
    bool structural = op.kind == PaintOp::Kind::saveLayer || op.kind == PaintOp::Kind::clipRect ||
                      op.kind == PaintOp::Kind::clipRRect || op.kind == PaintOp::Kind::clipPath;
    if (!structural && !visible()) continue;
    canvas.setTransform(t);
    switch (op.kind) {
      case PaintOp::Kind::saveLayer: canvas.saveLayer(op.rect, op.paint); break;
      case PaintOp::Kind::clipRect: canvas.clipRect(op.rect); break;
      case PaintOp::Kind::clipRRect: canvas.clipRRect(op.rrect); break;
      case PaintOp::Kind::clipPath: canvas.clipPath(op.path); break;
      case PaintOp::Kind::rect: canvas.drawRect(op.rect, op.paint); break;
      case PaintOp::Kind::rrect: canvas.drawRRect(op.rrect, op.paint); break;
      case PaintOp::Kind::circle: canvas.drawCircle(op.a, op.radius, op.paint); break;
      case PaintOp::Kind::line: canvas.drawLine(op.a, op.b, op.paint); break;
      case PaintOp::Kind::path: canvas.drawPath(op.path, op.paint); break;
      case PaintOp::Kind::image: canvas.drawImageRect(op.image, op.source, op.rect, op.paint); break;
      case PaintOp::Kind::paragraph:
        if (op.layout) canvas.drawParagraph(*op.layout, op.rect.topLeft());
        break;
      default: break;
    }
  }
  canvas.setTransform(base);
}

}  // namespace corvane::ui
