#include "app/shared/text_measure.h"

#include <limits>

#include "ui/text/paragraph.h"

namespace corvane {

ui::Size singleLineSize(const std::string& text, const ui::TextStyle& style, double textScale) {
  ui::Paragraph p({.text = text, .style = style}, {.maxLines = 1, .softWrap = false, .textScale = textScale});
  p.layout(std::numeric_limits<double>::infinity());
  return {p.maxIntrinsicWidth(), p.height()};
}

}  // namespace corvane
