#include "ui/rendering/render_editable.h"

#include <algorithm>
#include <cmath>

#include "ui/text/text_shaper.h"

namespace corvane::ui {
namespace {

ParagraphStyle paragraphStyle(const RenderEditable::Config& c, bool multiline) {
  ParagraphStyle s;
  s.textAlign = c.textAlign;
  s.softWrap = multiline;
  s.textScale = c.textScale;
  return s;
}

}  // namespace

RenderEditable::RenderEditable(Config c) : c_(std::move(c)) {
  paragraph_ = std::make_unique<Paragraph>(c_.text, paragraphStyle(c_, multiline()));
}

void RenderEditable::configure(Config c) {
  if (c == c_) return;
  bool relayout = !(c.text == c_.text) || c.textAlign != c_.textAlign || c.textScale != c_.textScale ||
                  c.minLines != c_.minLines || c.maxLines != c_.maxLines;
  if (!(c.selection == c_.selection) || !(c.text == c_.text)) caretMoved_ = true;
  bool semantics = c.text.text != c_.text.text || c.focused != c_.focused || c.readOnly != c_.readOnly;
  c_ = std::move(c);
  if (relayout) {
    paragraph_ = std::make_unique<Paragraph>(c_.text, paragraphStyle(c_, multiline()));
    markNeedsLayout();
  } else if (caretMoved_) {
    revealCaret();
  }
  markNeedsPaint();
  if (semantics) markNeedsSemanticsUpdate();
}

double RenderEditable::lineHeight() const {
  return textShaper().lineBox(resolve(c_.text.style, c_.textScale)).height;
}

void RenderEditable::performLayout() {
  const BoxConstraints& bc = constraints();
  double width = bc.hasBoundedWidth() ? bc.maxWidth : paragraph_->maxIntrinsicWidth() + kCaretWidth;
  width = bc.constrainWidth(width);
  double textWidth = std::max(0.0, width - kCaretWidth);
  if (multiline()) {
    paragraph_->layout(textWidth, textWidth);
  } else {
    paragraph_->layout(kInfinity, textWidth);
  }
  double line = lineHeight();
  double height = std::max(paragraph_->height(), line * c_.minLines);
  if (c_.maxLines) height = std::min(height, line * std::max(*c_.maxLines, c_.minLines));
  setSize(bc.constrain({width, height}));
  revealCaret();
}

double RenderEditable::maxScrollOffset() const {
  if (!hasSize()) return 0;
  return multiline() ? std::max(0.0, paragraph_->height() - size().height)
                     : std::max(0.0, paragraph_->width() + kCaretWidth - size().width);
}

void RenderEditable::setScrollOffset(double offset) {
  offset = std::clamp(offset, 0.0, maxScrollOffset());
  if (offset == scroll_) return;
  scroll_ = offset;
  markNeedsPaint();
}

void RenderEditable::revealCaret() {
  if (!hasSize()) return;
  double s = std::clamp(scroll_, 0.0, maxScrollOffset());
  if (caretMoved_ && c_.selection.isValid()) {
    Rect r = contentCaretRect();
    double from = multiline() ? r.top : r.left, to = multiline() ? r.bottom : r.right;
    double extent = multiline() ? size().height : size().width;
    if (to > s + extent) s = to - extent;
    if (from < s) s = from;
    s = std::clamp(s, 0.0, maxScrollOffset());
  }
  caretMoved_ = false;
  setScrollOffset(s);
  scroll_ = s;
}

Rect RenderEditable::contentCaretRect() const {
  size_t at = size_t(std::max(0, c_.selection.extentOffset));
  Offset p = paragraph_->offsetForIndex(at);
  double h = lineHeight();
  for (const LineMetrics& l : paragraph_->lines()) {
    if (std::abs(l.top - p.dy) < 1e-9) h = l.height;
  }
  return Rect::fromLTWH(p.dx, p.dy, kCaretWidth, h);
}

Rect RenderEditable::caretRect() const { return contentCaretRect().shift(Offset{} - scrollVector()); }

size_t RenderEditable::indexForPosition(Offset local) const { return paragraph_->indexForPosition(local + scrollVector()); }

void RenderEditable::paint(Canvas& canvas, Offset offset) {
  canvas.save();
  canvas.clipRect(Rect::fromOffsetSize(offset, size()));
  Offset origin = offset - scrollVector();
  const TextSelection& sel = c_.selection;
  if (c_.focused && sel.isValid() && !sel.isCollapsed()) {
    for (const Rect& r : paragraph_->boxesForRange(size_t(sel.start()), size_t(sel.end())))
      canvas.drawRect(r.shift(origin), Paint::fill(c_.selectionColor));
  }
  canvas.drawParagraph(*paragraph_, origin);
  if (c_.composing.isValid() && !c_.composing.isCollapsed()) {
    Paint underline = Paint::stroke(resolve(c_.text.style, c_.textScale).color, 1);
    for (const Rect& r : paragraph_->boxesForRange(size_t(c_.composing.start), size_t(c_.composing.end))) {
      Rect s = r.shift(origin);
      canvas.drawLine({s.left, s.bottom - 0.5}, {s.right, s.bottom - 0.5}, underline);
    }
  }
  if (c_.focused && c_.showCaret && sel.isValid() && sel.isCollapsed())
    canvas.drawRect(contentCaretRect().shift(origin), Paint::fill(c_.caretColor));
  canvas.restore();
}

void RenderEditable::describeSemantics(SemanticsProperties& p) const {
  p.flags |= bit(SemanticsFlag::isTextField);
  if (multiline()) p.flags |= bit(SemanticsFlag::isMultiline);
  if (c_.readOnly) p.flags |= bit(SemanticsFlag::isReadOnly);
  if (c_.focused) p.flags |= bit(SemanticsFlag::isFocused);
  p.value = c_.text.toPlainText();
}

}  // namespace corvane::ui
