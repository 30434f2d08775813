// A laid-out paragraph: a span tree broken into lines at a width, with the
// metrics that views and editors need (size, lines, caret positions and
// selection boxes in UTF-16 indices). Measurement goes through textShaper().
//
//   Paragraph p(span, {.maxLines = 1, .ellipsis = "…"});
//   p.layout(200);
//   p.size(); p.lines(); p.offsetForIndex(3); p.indexForPosition({12, 4});
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/painting/canvas.h"
#include "ui/text/text_style.h"

namespace corvane::ui {

struct ParagraphStyle {
  TextAlign textAlign = TextAlign::start;
  std::optional<int> maxLines{};
  std::optional<std::string> ellipsis{};  // shown at the cut of the last line
  bool softWrap = true;
  double textScale = 1;
  std::optional<StrutStyle> strut{};
};

struct LineMetrics {
  size_t startIndex = 0, endIndex = 0;  // UTF-16; end excludes a trailing line break
  double left = 0, top = 0, width = 0, height = 0, baseline = 0;
  bool hardBreak = false;
  bool ellipsized = false;
};

class Paragraph final : public TextLayout {
 public:
  Paragraph(TextSpan root, ParagraphStyle style);
  // Breaks the text into lines no wider than `maxWidth` (infinite: hard
  // breaks only). The paragraph's width is its widest unwrapped line,
  // clamped to [minWidth, maxWidth].
  void layout(double maxWidth, double minWidth = 0);

  Size size() const { return {width_, height_}; }
  double width() const { return width_; }
  double height() const { return height_; }
  double minIntrinsicWidth() const { return minIntrinsic_; }
  double maxIntrinsicWidth() const { return maxIntrinsic_; }
  double longestLine() const { return longestLine_; }
  bool didExceedMaxLines() const { return exceeded_; }
  // True when some line is wider than the layout width (no room to wrap).
  bool didOverflowWidth() const { return overflowWidth_; }
  const std::vector<LineMetrics>& lines() const { return lines_; }
  const std::u16string& text() const { return text_; }
  const TextSpan& span() const { return root_; }

  // Caret position before the UTF-16 `index` (clamped to the text).
  Offset offsetForIndex(size_t index) const;
  // The UTF-16 index of the grapheme boundary nearest to `position`.
  size_t indexForPosition(Offset position) const;
  // One box per line covering the graphemes in [start, end).
  std::vector<Rect> boxesForRange(size_t start, size_t end) const;
  // The text as shown: the laid-out lines joined by line feeds, with the ellipsis.
  std::string displayedText() const;

  // What a backend needs to paint: the text's styled runs (UTF-16 ranges,
  // in order), the paragraph style and the width the ellipsis takes.
  struct Run {
    size_t start{}, end{};
    ResolvedTextStyle style{};
  };
  const std::vector<Run>& runs() const { return runs_; }
  const ParagraphStyle& paragraphStyle() const { return style_; }
  double ellipsisWidth() const { return ellipsisWidth_; }

  std::string plainText() const override { return displayedText(); }
  Size layoutSize() const override { return size(); }

 private:
  struct Grapheme {
    size_t start{}, end{};  // UTF-16
    double advance{};
    int run{};
    bool space{}, hardBreak{}, breakBefore{};
  };
  void shape();
  void flatten(const TextSpan& span, const TextStyle& inherited);
  void finishLine(size_t first, size_t last, bool hard, double top);
  double lineWidth(size_t first, size_t last) const;
  size_t lineOf(double y) const;

  TextSpan root_;
  ParagraphStyle style_;
  std::u16string text_;
  std::vector<Run> runs_;
  std::vector<Grapheme> graphemes_;
  std::vector<LineMetrics> lines_;
  std::vector<std::pair<size_t, size_t>> lineGraphemes_;  // [first, last) per line
  double ellipsisWidth_ = 0;
  double width_ = 0, height_ = 0, minIntrinsic_ = 0, maxIntrinsic_ = 0, longestLine_ = 0;
  double layoutWidth_ = 0;
  bool exceeded_ = false, overflowWidth_ = false;
  mutable std::optional<std::string> displayed_;  // made on first use after each layout
};

// UTF-8 to UTF-16 (invalid bytes become U+FFFD) and back.
std::u16string toUtf16(std::string_view s);
std::string toUtf8(std::u16string_view s);

namespace internal {
// Marks the line break opportunities of `text` in `breakAt` (one entry per
// position and one past the end) when the text holds only ASCII letters,
// digits and spaces: after each run of spaces, and at both ends, as the
// line break iterator gives them. False for any other text.
bool plainLineBreaks(std::u16string_view text, std::vector<char>& breakAt);
}  // namespace internal

}  // namespace corvane::ui
