// Single-line text measurement in the shaper the views use.
//
//   double w = singleLineWidth("Open", AppType::label(), MediaScope::textScaleOf(ctx));
#pragma once

#include <string>

#include "ui/painting/geometry.h"
#include "ui/text/text_style.h"

namespace corvane {

// The width and height of `text` laid out on one line in `style`.
ui::Size singleLineSize(const std::string& text, const ui::TextStyle& style, double textScale);
inline double singleLineWidth(const std::string& text, const ui::TextStyle& style, double textScale) {
  return singleLineSize(text, style, textScale).width;
}

}  // namespace corvane
