#include "app/shared/workspace_bar_style.h"

#include <limits>

#include "app/shared/text_measure.h"
#include "ui/text/paragraph.h"

namespace corvane {
using namespace ui;

namespace {

std::vector<std::string> split(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + sep.size()) {
    out.push_back(text.substr(start, at - start));
  }
  out.push_back(text.substr(start));
  return out;
}

Size layoutSize(const TextSpan& span, double scale) {
  Paragraph p(span, {.maxLines = 1, .softWrap = false, .textScale = scale});
  p.layout(std::numeric_limits<double>::infinity());
  return {p.maxIntrinsicWidth(), p.height()};
}

}  // namespace

TextStyle workspaceBarTextStyle(const WorkspaceBarTextArgs& a) {
  return {.color = a.color,
          .fontFamily = std::string("Consolas"),
          .fontFamilyFallback = {"Cascadia Mono", "Courier New", "monospace"},
          .fontSize = 13,
          .fontWeight = a.emphasized ? 700 : 400,
          .letterSpacing = 0,
          .wordSpacing = 0,
          .height = 1.2};
}

TextSpan workspaceBarGroupTextSpan(const std::string& text, double cellWidth, TextStyle style) {
  TextSpan root{.style = std::move(style)};
  std::vector<std::string> groups = split(text, "   ");
  for (size_t g = 0; g < groups.size(); ++g) {
    if (g) root.children.push_back({.text = "   ", .style = {.letterSpacing = -cellWidth / 3}});
    std::vector<std::string> words = split(groups[g], " ");
    for (size_t w = 0; w < words.size(); ++w) {
      if (w) root.children.push_back({.text = " ", .style = {.letterSpacing = cellWidth / 4}});
      root.children.push_back({.text = words[w]});
    }
  }
  return root;
}

Size workspaceBarTextSize(double scale, const std::string& text, bool grouped) {
  Size out;
  for (bool bold : {false, true}) {
    TextStyle style = workspaceBarTextStyle({.emphasized = bold});
    TextSpan span{.text = text, .style = style};
    if (grouped) {
      // The cell of the bar style, measured as a plain text.
      double cell = singleLineWidth("mmmmmmmmmm", workspaceBarTextStyle(), 1) / 10;
      span = workspaceBarGroupTextSpan(text, cell, style);
    }
    Size s = layoutSize(span, scale);
    out = {std::max(out.width, s.width), std::max(out.height, s.height)};
  }
  return out;
}

Size workspaceBarTextSizeOf(BuildContext& context, const std::string& text, bool grouped) {
  return workspaceBarTextSize(MediaScope::textScaleOf(context), text, grouped);
}

Size workspaceBarCellSizeOf(BuildContext& context) {
  Size s = singleLineSize("mmmmmmmmmm", workspaceBarTextStyle(), MediaScope::textScaleOf(context));
  return {s.width / 10, s.height};
}

double workspaceBarControlHeight(BuildContext& context) { return std::max(28.0, workspaceBarCellSizeOf(context).height); }

TextStyle MachinesStyle::title() {
  return AppType::body({.color = byBrightness(0xFFF2F2F4, 0xFF17171A), .fontWeight = 600})
      .merge({.fontSize = 22, .letterSpacing = -0.44});
}
TextStyle MachinesStyle::name(bool isSelected) {
  return AppType::body({.color = isSelected ? selectedInk() : byBrightness(0xFFF2F2F4, 0xFF17171A),
                        .fontWeight = 600,
                        .height = 1.3})
      .merge({.fontSize = 15, .letterSpacing = -0.15});
}
TextStyle MachinesStyle::body(std::optional<Color> color) {
  return AppType::body({.color = color.value_or(byBrightness(0xFFA3A3AC, 0xFF6B6B73)), .height = 1.3});
}
TextStyle MachinesStyle::identity() {
  return AppType::mono({.color = byBrightness(0xFFA3A3AC, 0xFF6B6B73), .height = 1.3});
}
TextStyle MachinesStyle::small(std::optional<Color> color, bool heading) {
  return AppType::body({.color = color.value_or(label()), .height = 1.3})
      .merge({.fontSize = 11, .letterSpacing = heading ? 0.66 : 0.0});
}

}  // namespace corvane
