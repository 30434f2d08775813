// The type scale: nine named styles in one sans family and the terminal's
// monospace family, with letter spacing that tightens as the size grows.
// Arguments left unset keep the style's default.
//
//   TextStyle s = AppType::body({.color = AppPalette::textPrimary(), .height = 1.25});
//   double scale = appTextScaleOf(context);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/text/text_style.h"
#include "ui/widgets/framework.h"

namespace corvane {

using ui::FontFeature;
using ui::StrutStyle;
using ui::TextStyle;

struct TypeArgs {
  std::optional<ui::Color> color{};
  std::optional<int> fontWeight{};
  std::optional<double> height{};
  std::vector<FontFeature> fontFeatures{};
  std::optional<bool> italic{};
  // Only caption and mono take it; elsewhere it is ignored.
  std::optional<double> letterSpacing{};
};

struct AppType {
  static constexpr const char* kSansFamily = "Ubuntu Sans";
  static const std::vector<std::string>& sansFallback();
  // The terminal font's family and fallbacks, read at each call.
  static std::string monoFamily();
  static std::vector<std::string> monoFallback();

  static TextStyle display(const TypeArgs& a = {});
  static TextStyle title(const TypeArgs& a = {});
  static TextStyle heading(const TypeArgs& a = {});
  static TextStyle body(const TypeArgs& a = {});
  static TextStyle label(const TypeArgs& a = {});
  static TextStyle caption(const TypeArgs& a = {});
  static TextStyle mono(const TypeArgs& a = {});
  static TextStyle monoLabel(const TypeArgs& a = {});
  static TextStyle monoMeta(const TypeArgs& a = {});

  // A strut of `size` and line `height`, forced, in the sans family.
  static StrutStyle controlStrut(double height = 1.25, double size = 13);
  // The sans style at `size` and `weight` with the scale's letter spacing.
  static TextStyle sans(double size, int weight, const TypeArgs& a = {});
  // Letter spacing of a sans style by its size.
  static double letterSpacingFor(double size);
};

// The effective text scale at body size: the view's text scaler applied
// to 13, divided by 13.
double appTextScaleOf(ui::BuildContext& context);

}  // namespace corvane
