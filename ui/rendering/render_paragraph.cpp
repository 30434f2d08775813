#include "ui/rendering/render_paragraph.h"

namespace corvane::ui {
namespace {

ParagraphStyle withEllipsis(ParagraphStyle s, TextOverflow o) {
  if (o == TextOverflow::ellipsis && !s.ellipsis) s.ellipsis = "\u2026";
  return s;
}

}  // namespace

RenderParagraph::RenderParagraph(TextSpan text, ParagraphStyle style, TextOverflow overflow)
    : text_(std::move(text)), style_(withEllipsis(std::move(style), overflow)), overflow_(overflow),
      paragraph_(std::make_unique<Paragraph>(text_, style_)) {}

void RenderParagraph::configure(TextSpan text, ParagraphStyle style, TextOverflow overflow) {
  style = withEllipsis(std::move(style), overflow);
  bool same = text == text_ && overflow == overflow_ && style.textAlign == style_.textAlign &&
              style.maxLines == style_.maxLines && style.ellipsis == style_.ellipsis &&
              style.softWrap == style_.softWrap && style.textScale == style_.textScale && style.strut == style_.strut;
  if (same) return;
  text_ = std::move(text);
  style_ = std::move(style);
  overflow_ = overflow;
  paragraph_ = std::make_unique<Paragraph>(text_, style_);
  markNeedsLayout();
  markNeedsSemanticsUpdate();
}

double RenderParagraph::heightFor(double width) const {
  Paragraph p(text_, style_);
  p.layout(width);
  return p.height();
}

void RenderParagraph::performLayout() {
  const BoxConstraints& c = constraints();
  paragraph_->layout(c.maxWidth, c.minWidth);
  Size want = paragraph_->size();
  Size sz = c.constrain(want);
  setSize(sz);
  clipped_ = overflow_ != TextOverflow::visible &&
             (want.height > sz.height + 1e-9 || paragraph_->didOverflowWidth() || want.width > sz.width + 1e-9);
}

void RenderParagraph::paint(Canvas& canvas, Offset offset) {
  if (clipped_) {
    canvas.save();
    canvas.clipRect(Rect::fromOffsetSize(offset, size()));
    canvas.drawParagraph(*paragraph_, offset);
    canvas.restore();
  } else {
    canvas.drawParagraph(*paragraph_, offset);
  }
}

void RenderParagraph::describeSemantics(SemanticsProperties& p) const {
  std::string label;
  std::function<void(const TextSpan&)> walk = [&](const TextSpan& s) {
    if (s.semanticsLabel) {
      label += *s.semanticsLabel;
      return;
    }
    label += s.text;
    for (const TextSpan& c : s.children) walk(c);
  };
  walk(text_);
  if (!label.empty()) p.label = label;
}

}  // namespace corvane::ui
