// A box that lays out and paints one paragraph of styled text, clipped or
// ellipsized when it does not fit, and reads its text out for accessibility.
#pragma once

#include <memory>

#include "ui/rendering/render_box.h"
#include "ui/text/paragraph.h"

namespace corvane::ui {

class RenderParagraph final : public RenderBox {
 public:
  explicit RenderParagraph(TextSpan text = {}, ParagraphStyle style = {}, TextOverflow overflow = TextOverflow::clip);
  void configure(TextSpan text, ParagraphStyle style, TextOverflow overflow);
  const Paragraph& paragraph() const { return *paragraph_; }
  const TextSpan& text() const { return text_; }
  void paint(Canvas& canvas, Offset offset) override;
  void describeSemantics(SemanticsProperties& p) const override;
  bool hitTestSelf(Offset) const override { return true; }
  std::string debugName() const override { return "Text"; }

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double) const override { return paragraph_->minIntrinsicWidth(); }
  double computeMaxIntrinsicWidth(double) const override { return paragraph_->maxIntrinsicWidth(); }
  double computeMinIntrinsicHeight(double w) const override { return heightFor(w); }
  double computeMaxIntrinsicHeight(double w) const override { return heightFor(w); }

 private:
  double heightFor(double width) const;
  TextSpan text_;
  ParagraphStyle style_;
  TextOverflow overflow_;
  std::unique_ptr<Paragraph> paragraph_;
  bool clipped_ = false;
};

}  // namespace corvane::ui
