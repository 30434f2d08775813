// A deterministic shaper whose figures can be worked out by hand: every
// grapheme advances size × 0.6 (× 0.65 at weight 600 and above; monospace
// families always 0.6) and a line is size × height tall (height 1.2 when
// unset), with the baseline at the middle of the line plus 0.3 × size.
#pragma once

#include "ui/text/text_shaper.h"

namespace corvane::ui {

class TestTextShaper final : public TextShaper {
 public:
  std::vector<double> advances(std::u16string_view run, const std::vector<size_t>& graphemeStarts,
                               const ResolvedTextStyle& style) const override;
  LineBox lineBox(const ResolvedTextStyle& style) const override;
  // The advance of one grapheme in `style`.
  static double advanceOf(const ResolvedTextStyle& style);
};

}  // namespace corvane::ui
