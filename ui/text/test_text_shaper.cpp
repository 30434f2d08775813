#include "ui/text/test_text_shaper.h"

#include <algorithm>
#include <cctype>

namespace corvane::ui {
namespace {

bool isMonospace(const std::string& family) {
  std::string f = family;
  std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return f == "monospace" || f.find("mono") != std::string::npos;
}

}  // namespace

double TestTextShaper::advanceOf(const ResolvedTextStyle& style) {
  double ratio = 0.6;
  if (!isMonospace(style.fontFamily) && style.fontWeight >= 600) ratio = 0.65;
  return style.fontSize * ratio;
}

std::vector<double> TestTextShaper::advances(std::u16string_view, const std::vector<size_t>& graphemeStarts,
                                             const ResolvedTextStyle& style) const {
  return std::vector<double>(graphemeStarts.size(), advanceOf(style));
}

LineBox TestTextShaper::lineBox(const ResolvedTextStyle& style) const {
  double h = style.fontSize * style.height.value_or(1.2);
  return {h, h / 2 + style.fontSize * 0.3};
}

}  // namespace corvane::ui
