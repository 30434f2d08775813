// The box of an edited text: one paragraph with its selection boxes, the
// composing range underlined and the caret, shown in a viewport of a number
// of lines. A single line scrolls sideways, several lines scroll down; the
// caret is kept in sight after every edit or move.
//
//   RenderEditable box({.text = {.text = "hello", .style = style}, .selection = TextSelection::collapsed(5),
//                       .focused = true});
//   size_t i = box.indexForPosition(local);   // UTF-16 offset under a point
#pragma once

#include <memory>
#include <optional>

#include "ui/rendering/render_box.h"
#include "ui/text/paragraph.h"
#include "ui/text/text_editing_value.h"

namespace corvane::ui {

class RenderEditable final : public RenderBox {
 public:
  static constexpr double kCaretWidth = 2;
  struct Config {
    TextSpan text{};
    TextAlign textAlign = TextAlign::start;
    double textScale = 1;
    int minLines = 1;
    std::optional<int> maxLines = 1;  // none: as many lines as the text has
    TextSelection selection{};
    TextRange composing{};
    bool focused = false;     // shows the caret and the selection
    bool showCaret = true;
    bool readOnly = false;
    Color caretColor = kBlack;
    Color selectionColor = Color(0x662F5BEA);
    bool operator==(const Config&) const = default;
  };
  RenderEditable() : RenderEditable(Config{}) {}
  explicit RenderEditable(Config c);
  void configure(Config c);
  const Config& config() const { return c_; }
  const Paragraph& paragraph() const { return *paragraph_; }
  bool multiline() const { return !(c_.maxLines && *c_.maxLines == 1); }

  // The content's offset under the viewport (x for one line, y for several).
  double scrollOffset() const { return scroll_; }
  double maxScrollOffset() const;
  void setScrollOffset(double offset);

  // Box coordinates, the scroll taken into account.
  size_t indexForPosition(Offset local) const;
  Rect caretRect() const;

  void paint(Canvas& canvas, Offset offset) override;
  void describeSemantics(SemanticsProperties& p) const override;
  bool hitTestSelf(Offset) const override { return true; }
  std::string debugName() const override { return "EditableText"; }

 protected:
  void performLayout() override;
  double computeMinIntrinsicWidth(double) const override { return kCaretWidth; }
  double computeMaxIntrinsicWidth(double) const override { return paragraph_->maxIntrinsicWidth() + kCaretWidth; }
  double computeMinIntrinsicHeight(double) const override { return lineHeight() * c_.minLines; }
  double computeMaxIntrinsicHeight(double) const override { return lineHeight() * c_.minLines; }

 private:
  double lineHeight() const;
  Offset scrollVector() const { return multiline() ? Offset{0, scroll_} : Offset{scroll_, 0}; }
  // The caret in content coordinates.
  Rect contentCaretRect() const;
  void revealCaret();

  Config c_;
  std::unique_ptr<Paragraph> paragraph_;
  double scroll_ = 0;
  bool caretMoved_ = true;
};

}  // namespace corvane::ui
