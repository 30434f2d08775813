#include "ui/text/text_style.h"

namespace corvane::ui {

TextStyle TextStyle::merge(const TextStyle& o) const {
  TextStyle r = *this;
  if (o.color) r.color = o.color;
  if (o.fontFamily) {
    r.fontFamily = o.fontFamily;
    r.fontFamilyFallback = o.fontFamilyFallback;
  } else if (!o.fontFamilyFallback.empty()) {
    r.fontFamilyFallback = o.fontFamilyFallback;
  }
  if (o.fontSize) r.fontSize = o.fontSize;
  if (o.fontWeight) r.fontWeight = o.fontWeight;
  if (o.italic) r.italic = o.italic;
  if (o.letterSpacing) r.letterSpacing = o.letterSpacing;
  if (o.wordSpacing) r.wordSpacing = o.wordSpacing;
  if (o.height) r.height = o.height;
  if (!o.fontFeatures.empty()) r.fontFeatures = o.fontFeatures;
  return r;
}

ResolvedTextStyle resolve(const TextStyle& s, double textScale) {
  ResolvedTextStyle r;
  if (s.color) r.color = *s.color;
  if (s.fontFamily) r.fontFamily = *s.fontFamily;
  r.fontFamilyFallback = s.fontFamilyFallback;
  r.fontSize = s.fontSize.value_or(kDefaultFontSize) * textScale;
  r.fontWeight = s.fontWeight.value_or(400);
  r.italic = s.italic.value_or(false);
  r.letterSpacing = s.letterSpacing.value_or(0);
  r.wordSpacing = s.wordSpacing.value_or(0);
  r.height = s.height;
  r.fontFeatures = s.fontFeatures;
  return r;
}

std::string TextSpan::toPlainText() const {
  std::string out = text;
  for (const TextSpan& c : children) out += c.toPlainText();
  return out;
}

}  // namespace corvane::ui
