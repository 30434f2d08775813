// Paints a status line's segments as interlocking filled shapes in the
// manner of a shell prompt: the widths shrink to the canvas (widest
// first), each segment takes three cells of shape, the powerline styles
// get arrow tips, the palette styles rounded ends, and a branch symbol is
// drawn where asked. Texts are laid out while painting.
//
//   make<CustomPaint>({.painter = std::make_shared<StatusSegmentsPainter>(args), .size = {w, h}});
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/shared/status_line_style.h"
#include "ui/painting/custom_painter.h"
#include "ui/text/paragraph.h"
#include "ui/text/text_style.h"

namespace corvane {

struct StatusSegmentsArgs {
  std::shared_ptr<const std::vector<StatusLinePaintSegment>> segments;
  // Natural widths: each text's width, plus two cells with a branch symbol.
  std::shared_ptr<const std::vector<double>> widths;
  ui::Size cell{};  // width: one character cell; height: the line
  ui::TextStyle textStyle{};
  double textScale = 1;
  // What lies right of the last segment.
  std::optional<ui::Color> nextBackground{};
  StatusLineStyle style = StatusLineStyle::standard;
  int firstIndex = 0;  // the first segment's index within the whole line
  bool middleEllipsis = false;
};

class StatusSegmentsPainter final : public ui::CustomPainter {
 public:
  explicit StatusSegmentsPainter(StatusSegmentsArgs a) : a_(std::move(a)) {}
  const StatusSegmentsArgs& args() const { return a_; }
  void paint(ui::Canvas& canvas, ui::Size size) override;
  bool shouldRepaint(const ui::CustomPainter& old) const override;

 private:
  StatusSegmentsArgs a_;
  std::vector<std::unique_ptr<ui::Paragraph>> texts_;
};

// The git branch mark (a trunk, a branch curving into it and three rings)
// inside `rect`.
void paintBranchSymbol(ui::Canvas& canvas, const ui::Rect& rect, ui::Color color);

// The branch symbol alone in the left half of its canvas (the plain-text
// form of the line).
class BranchSymbolPainter final : public ui::CustomPainter {
 public:
  explicit BranchSymbolPainter(ui::Color color) : color_(color) {}
  void paint(ui::Canvas& canvas, ui::Size size) override;
  bool shouldRepaint(const ui::CustomPainter& old) const override;

 private:
  ui::Color color_;
};

// Which ends of segment `i` of `count` are rounded.
struct SegmentEnds {
  bool roundedStart = false;
  bool roundedEnd = false;
  bool concaveStart = false;
};
SegmentEnds statusSegmentEnds(StatusLineStyle style, int firstIndex, std::size_t i, std::size_t count,
                              bool nextBackground);

}  // namespace corvane
