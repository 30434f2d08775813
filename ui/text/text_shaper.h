// The service that measures text. Paragraph layout asks it for the advance of
// each grapheme of a run and for the line box of a style; the platform
// backend installs a real shaper, tests use TestTextShaper.
//
//   setTextShaper(std::make_shared<TestTextShaper>());
//   double w = textShaper().advances(u"ab", {0, 1}, style)[1];
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "ui/text/text_style.h"

namespace corvane::ui {

struct LineBox {
  double height = 0;  // the line's height
  double ascent = 0;  // from the line's top to its baseline
};

class TextShaper {
 public:
  virtual ~TextShaper() = default;
  // Advances of the graphemes of `run` (UTF-16) that start at the given
  // offsets, in order; letter and word spacing are added by the caller.
  virtual std::vector<double> advances(std::u16string_view run, const std::vector<size_t>& graphemeStarts,
                                       const ResolvedTextStyle& style) const = 0;
  // The line box a line of text in `style` needs; `height` overrides the
  // style's own line height multiple when set.
  virtual LineBox lineBox(const ResolvedTextStyle& style) const = 0;
};

// The installed shaper (a TestTextShaper until one is installed).
TextShaper& textShaper();
// Installs `shaper`; null restores the default. Returns the previous one.
std::shared_ptr<TextShaper> setTextShaper(std::shared_ptr<TextShaper> shaper);

}  // namespace corvane::ui
