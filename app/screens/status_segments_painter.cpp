#include "app/screens/status_segments_painter.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "app/screens/status_line_fit.h"
#include "ui/text/paragraph.h"

namespace corvane {

using ui::Offset;
using ui::Path;

namespace {

// Path has no cubic verb: the curve goes as short lines.
void cubicTo(Path& p, Offset from, Offset c1, Offset c2, Offset to) {
  constexpr int kSteps = 8;
  for (int k = 1; k <= kSteps; ++k) {
    const double t = static_cast<double>(k) / kSteps, u = 1 - t;
    const double x = u * u * u * from.dx + 3 * u * u * t * c1.dx + 3 * u * t * t * c2.dx + t * t * t * to.dx;
    const double y = u * u * u * from.dy + 3 * u * u * t * c1.dy + 3 * u * t * t * c2.dy + t * t * t * to.dy;
    p.lineTo(x, y);
  }
}

ui::TextStyle withInk(ui::TextStyle s, ui::Color ink, std::optional<int> weight = std::nullopt) {
  s.color = ink;
  if (weight) s.fontWeight = weight;
  return s;
}

double measured(std::string_view text, const ui::TextStyle& style, double scale) {
  ui::Paragraph p(ui::TextSpan{.text = std::string(text), .style = style}, {.maxLines = 1, .softWrap = false, .textScale = scale});
  p.layout(std::numeric_limits<double>::infinity());
  return p.width();
}

}  // namespace

SegmentEnds statusSegmentEnds(StatusLineStyle style, int firstIndex, std::size_t i, std::size_t count,
                              bool nextBackground) {
  const bool palette = hasRoundedStart(style);
  SegmentEnds e;
  e.roundedStart = palette && firstIndex == 0 && i == 0;
  e.roundedEnd = style == StatusLineStyle::tokyoNight ||
                 (palette && style != StatusLineStyle::pastelPowerline && i + 1 == count && !nextBackground);
  e.concaveStart = !e.roundedStart && i > 0 && style == StatusLineStyle::tokyoNight;
  return e;
}

void paintBranchSymbol(ui::Canvas& canvas, const ui::Rect& rect, ui::Color color) {
  const double a = rect.width(), b = rect.height();
  ui::Paint pen = ui::Paint::stroke(color, 0.14 * a);
  pen.strokeCap = ui::StrokeCap::round;
  const double r = 0.16 * a, t = rect.left + 0.25 * a, u = rect.left + 0.8 * a;
  const double p = rect.top + 0.15 * b, q = rect.top + 0.85 * b, m = rect.top + b / 2;
  Path path;
  path.moveTo(t, p + r);
  path.lineTo(t, q - r);
  path.moveTo(u, p + r);
  cubicTo(path, {u, p + r}, {u, m}, {t, m}, {t, q - r});
  canvas.drawPath(path, pen);
  for (Offset c : {Offset{t, p}, Offset{u, p}, Offset{t, q}}) canvas.drawCircle(c, r, pen);
}

void StatusSegmentsPainter::paint(ui::Canvas& canvas, ui::Size size) {
  const std::vector<StatusLinePaintSegment>& segments = *a_.segments;
  const std::size_t n = segments.size();
  const double w = a_.cell.width, h = size.height, width = size.width;
  std::vector<double> natural = *a_.widths;
  natural.resize(n, 0.0);
  const std::vector<double> fitted =
      fitStatusLineWidths(natural, std::max(0.0, width - 3 * static_cast<double>(n) * w));
  // The recording keeps pointers to the texts until the next paint.
  texts_.clear();
  canvas.save();
  canvas.clipRect(ui::Rect::fromLTWH(0, 0, width, h));
  if (a_.nextBackground) canvas.drawRect(ui::Rect{width - w, 0, width, h}, ui::Paint::fill(*a_.nextBackground));
  double x = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const StatusLinePaintSegment& seg = segments[i];
    const double lead = i == 0 ? w : 2 * w;
    const double right = x + lead + fitted[i] + w, tip = right + w;
    if (i + 1 == n && a_.nextBackground)
      canvas.drawRect(ui::Rect{right, 0, tip, h}, ui::Paint::fill(*a_.nextBackground));
    const SegmentEnds ends = statusSegmentEnds(a_.style, a_.firstIndex, i, n, a_.nextBackground.has_value());
    Path shape;
    const double s = x + (ends.roundedStart ? w : 0);
    shape.moveTo(s, 0);
    shape.lineTo(right, 0);
    if (ends.roundedEnd) {
      cubicTo(shape, {right, 0}, {right + 0.55 * w, 0}, {tip, 0.225 * h}, {tip, h / 2});
      cubicTo(shape, {tip, h / 2}, {tip, 0.775 * h}, {right + 0.55 * w, h}, {right, h});
    } else {
      shape.lineTo(tip, h / 2);
      shape.lineTo(right, h);
    }
    shape.lineTo(s, h);
    if (ends.roundedStart) {
      cubicTo(shape, {s, h}, {x + 0.45 * w, h}, {x, 0.775 * h}, {x, h / 2});
      cubicTo(shape, {x, h / 2}, {x, 0.225 * h}, {x + 0.45 * w, 0}, {x + w, 0});
    } else if (!ends.concaveStart) {
      shape.lineTo(x + (i > 0 ? w : 0), h / 2);
    } else {
      cubicTo(shape, {s, h}, {x + 0.55 * w, h}, {x + w, 0.775 * h}, {x + w, h / 2});
      cubicTo(shape, {x + w, h / 2}, {x + w, 0.225 * h}, {x + 0.55 * w, 0}, {x, 0});
    }
    shape.close();
    if (seg.background) canvas.drawPath(shape, ui::Paint::fill(*seg.background));
    double symbol = 0;
    if (seg.branchSymbol && fitted[i] >= 3 * w) {
      symbol = 2 * w;
      paintBranchSymbol(canvas, ui::Rect{x + lead, 0.15 * h, x + lead + w, 0.85 * h}, seg.foreground);
    }
    const double room = std::max(0.0, fitted[i] - symbol);
    const ui::TextStyle style = withInk(a_.textStyle, seg.foreground);
    std::string shown = seg.text;
    if (a_.middleEllipsis) {
      const ui::TextStyle regular = withInk(a_.textStyle, seg.foreground, 400);
      const ui::TextStyle bold = withInk(a_.textStyle, seg.foreground, 700);
      const double scale = a_.textScale;
      shown = middleEllipsis(seg.text, [&](std::string_view t) {
        return std::max(measured(t, regular, scale), measured(t, bold, scale));
      }, room);
    }
    auto text = std::make_unique<ui::Paragraph>(
        ui::TextSpan{.text = shown, .style = style},
        ui::ParagraphStyle{.maxLines = 1, .ellipsis = "…", .softWrap = false, .textScale = a_.textScale});
    text->layout(room);
    canvas.drawParagraph(*text, {x + lead + symbol, (h - text->height()) / 2});
    texts_.push_back(std::move(text));
    x = right;
  }
  canvas.restore();
}

void BranchSymbolPainter::paint(ui::Canvas& canvas, ui::Size size) {
  paintBranchSymbol(canvas, ui::Rect::fromLTWH(0, 0, size.width / 2, size.height), color_);
}

bool BranchSymbolPainter::shouldRepaint(const ui::CustomPainter& old) const {
  const auto* o = dynamic_cast<const BranchSymbolPainter*>(&old);
  return !o || o->color_ != color_;
}

bool StatusSegmentsPainter::shouldRepaint(const ui::CustomPainter& old) const {
  const auto* o = dynamic_cast<const StatusSegmentsPainter*>(&old);
  if (!o) return true;
  const StatusSegmentsArgs& b = o->a_;
  return a_.segments != b.segments || a_.widths != b.widths || a_.cell != b.cell || !(a_.textStyle == b.textStyle) ||
         a_.textScale != b.textScale || a_.nextBackground != b.nextBackground || a_.style != b.style ||
         a_.firstIndex != b.firstIndex || a_.middleEllipsis != b.middleEllipsis;
}

}  // namespace corvane
