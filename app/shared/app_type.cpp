#include "app/shared/app_type.h"

#include "app/shared/terminal_font.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

TextStyle withArgs(TextStyle s, const TypeArgs& a) {
  s.color = a.color;
  if (a.fontWeight) s.fontWeight = a.fontWeight;
  s.height = a.height;
  s.fontFeatures = a.fontFeatures;
  s.italic = a.italic;
  return s;
}

TextStyle monoStyle(double size, int weight, const TypeArgs& a, bool takesSpacing) {
  TextStyle s;
  s.fontFamily = AppType::monoFamily();
  s.fontFamilyFallback = AppType::monoFallback();
  s.fontSize = size;
  s.fontWeight = weight;
  s = withArgs(s, a);
  if (takesSpacing && a.letterSpacing) s.letterSpacing = a.letterSpacing;
  return s;
}

TypeArgs withoutSpacing(TypeArgs a) {
  a.letterSpacing.reset();
  return a;
}

}  // namespace

const std::vector<std::string>& AppType::sansFallback() {
  static const std::vector<std::string> fallback = {"Ubuntu", "Noto Sans", "DejaVu Sans", "sans-serif"};
  return fallback;
}

std::string AppType::monoFamily() { return terminalFontSource().font().family; }
std::vector<std::string> AppType::monoFallback() { return terminalFontSource().font().fallback; }

double AppType::letterSpacingFor(double size) {
  if (size >= 28) return -0.4;
  if (size >= 20) return -0.25;
  if (size >= 17) return -0.1;
  if (size >= 15) return 0;
  if (size >= 13) return 0.05;
  return 0.12;
}

TextStyle AppType::sans(double size, int weight, const TypeArgs& a) {
  TextStyle s;
  s.fontFamily = kSansFamily;
  s.fontFamilyFallback = sansFallback();
  s.fontSize = size;
  s.fontWeight = weight;
  s = withArgs(s, a);
  s.letterSpacing = a.letterSpacing ? *a.letterSpacing : letterSpacingFor(size);
  return s;
}

TextStyle AppType::display(const TypeArgs& a) { return sans(28, 600, withoutSpacing(a)); }
TextStyle AppType::title(const TypeArgs& a) { return sans(20, 600, withoutSpacing(a)); }
TextStyle AppType::heading(const TypeArgs& a) { return sans(17, 600, withoutSpacing(a)); }
TextStyle AppType::body(const TypeArgs& a) { return sans(13, 400, withoutSpacing(a)); }
TextStyle AppType::label(const TypeArgs& a) { return sans(13, 500, withoutSpacing(a)); }
TextStyle AppType::caption(const TypeArgs& a) { return sans(12, 400, a); }
TextStyle AppType::mono(const TypeArgs& a) { return monoStyle(13, 400, a, true); }
TextStyle AppType::monoLabel(const TypeArgs& a) { return monoStyle(12, 500, a, false); }
TextStyle AppType::monoMeta(const TypeArgs& a) { return monoStyle(11, 400, a, false); }

StrutStyle AppType::controlStrut(double height, double size) {
  return {.fontFamily = std::string(kSansFamily), .fontSize = size, .height = height, .forceStrutHeight = true};
}

double appTextScaleOf(ui::BuildContext& context) { return ui::MediaScope::textScaleOf(context) * 13 / 13; }

}  // namespace corvane
