#include "app/shared/qr_code.h"

#include <qrencode.h>

#include <cmath>
#include <list>
#include <stdexcept>

#include "app/shared/semantics_props.h"
#include "ui/widgets/basic.h"

namespace corvane {
using namespace ui;

namespace {

struct Cache {
  std::list<std::pair<std::string, std::shared_ptr<const QrMatrix>>> entries;  // most recent first
  size_t generated = 0;
};

Cache& cache() {
  static Cache c;
  return c;
}

std::shared_ptr<const QrMatrix> generate(const std::string& data) {
  QRcode* code = QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 0, QR_ECLEVEL_M);
  if (!code) throw std::runtime_error("the text is too long for a QR code");
  auto m = std::make_shared<QrMatrix>();
  m->size = code->width;
  m->modules.resize(size_t(code->width) * size_t(code->width));
  for (size_t i = 0; i < m->modules.size(); ++i) m->modules[i] = (code->data[i] & 1) != 0;
  QRcode_free(code);
  return m;
}

}  // namespace

std::shared_ptr<const QrMatrix> qrCodeFor(const std::string& data) {
  Cache& c = cache();
  for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
    if (it->first == data) {
      c.entries.splice(c.entries.begin(), c.entries, it);
      return c.entries.front().second;
    }
  }
  auto code = generate(data);
  ++c.generated;
  c.entries.emplace_front(data, code);
  if (c.entries.size() > 4) c.entries.pop_back();
  return code;
}

size_t qrCodesGenerated() { return cache().generated; }

double QrPainter::moduleWidth(double side, int modules) { return std::floor(side / (modules + 8) * 2) / 2; }

void QrPainter::paint(Canvas& canvas, Size size) {
  const int n = code_->size;
  const double side = std::min(size.width, size.height);
  BoxDecoration frame;
  frame.color = kWhite;
  frame.borderRadius = BorderRadius::circular(2 * side / (n + 8));
  paintBoxDecoration(canvas, Rect::fromLTWH(0, 0, size.width, size.height), frame);
  const double m = moduleWidth(side, n);
  const double left = (size.width - m * n) / 2, top = (size.height - m * n) / 2;
  Path dark;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if (code_->dark(x, y)) dark.addRect(Rect::fromLTWH(left + x * m, top + y * m, m, m));
    }
  }
  canvas.drawPath(dark, Paint::fill(kBlack));
}

bool QrPainter::shouldRepaint(const CustomPainter& old) const {
  auto* o = dynamic_cast<const QrPainter*>(&old);
  return !o || o->data_ != data_;
}

ViewPtr QrCodeView::build(BuildContext&) const {
  auto painter = std::make_shared<QrPainter>(a_.data, qrCodeFor(a_.data));
  return make<Semantics>({.properties = semanticsOf({.label = a_.semanticLabel, .flags = bit(SemanticsFlag::isImage)}),
                          .child = make<CustomPaint>({.painter = painter, .size = {a_.size, a_.size}})});
}

}  // namespace corvane
