// Text styles, struts and span trees. A style leaves unset what it inherits;
// merge() lays one style over another and resolve() fills in the defaults.
//
//   TextStyle body{.fontFamily = "Ubuntu Sans", .fontSize = 13, .height = 1.4};
//   TextSpan s{.style = body, .children = {{.text = "Hi "}, {.text = "you", .style = {.fontWeight = 600}}}};
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/painting/color.h"

namespace corvane::ui {

struct FontFeature {
  std::string tag{};  // four letters, e.g. "tnum"
  int value = 1;
  bool operator==(const FontFeature&) const = default;
};

struct TextStyle {
  std::optional<Color> color{};
  std::optional<std::string> fontFamily{};
  std::vector<std::string> fontFamilyFallback{};
  std::optional<double> fontSize{};
  std::optional<int> fontWeight{};  // 100..900
  std::optional<bool> italic{};
  std::optional<double> letterSpacing{};
  std::optional<double> wordSpacing{};
  std::optional<double> height{};  // line height as a multiple of the size
  std::vector<FontFeature> fontFeatures{};

  // `over`'s set fields replace this style's.
  TextStyle merge(const TextStyle& over) const;
  bool operator==(const TextStyle&) const = default;
};

inline constexpr double kDefaultFontSize = 14;

// A style with every field decided.
struct ResolvedTextStyle {
  Color color = kBlack;
  std::string fontFamily{};
  std::vector<std::string> fontFamilyFallback{};
  double fontSize = kDefaultFontSize;  // already multiplied by the text scale
  int fontWeight = 400;
  bool italic = false;
  double letterSpacing = 0;
  double wordSpacing = 0;
  std::optional<double> height{};
  std::vector<FontFeature> fontFeatures{};
};
ResolvedTextStyle resolve(const TextStyle& s, double textScale);

// A minimum line box; with forceStrutHeight every line is exactly its height.
struct StrutStyle {
  std::optional<std::string> fontFamily{};
  std::optional<double> fontSize{};
  std::optional<double> height{};
  bool forceStrutHeight = false;
  bool operator==(const StrutStyle&) const = default;
};

struct TextSpan {
  std::string text{};  // UTF-8
  TextStyle style{};
  std::vector<TextSpan> children{};
  std::optional<std::string> semanticsLabel{};
  std::string toPlainText() const;
  bool operator==(const TextSpan&) const = default;
};

enum class TextAlign { left, right, center, justify, start, end };
enum class TextOverflow { clip, ellipsis, visible };

}  // namespace corvane::ui
