// Colours as 32-bit ARGB values written 0xAARRGGBB.
//
//   Color veil = Color(0xFF000000).withOpacity(0.95);   // 0xF2000000
//   Color mix = Color::alphaBlend(overlay, base);
#pragma once

#include <cstdint>

namespace corvane::ui {

struct Color {
  uint32_t argb = 0;
  constexpr Color() = default;
  constexpr explicit Color(uint32_t v) : argb(v) {}
  static constexpr Color fromARGB(int a, int r, int g, int b) {
    return Color((uint32_t(a & 0xff) << 24) | (uint32_t(r & 0xff) << 16) | (uint32_t(g & 0xff) << 8) | uint32_t(b & 0xff));
  }
  constexpr int alpha() const { return int(argb >> 24); }
  constexpr int red() const { return int((argb >> 16) & 0xff); }
  constexpr int green() const { return int((argb >> 8) & 0xff); }
  constexpr int blue() const { return int(argb & 0xff); }
  double opacity() const { return alpha() / 255.0; }
  constexpr Color withAlpha(int a) const { return fromARGB(a, red(), green(), blue()); }
  // Alpha replaced by round(opacity * 255), opacity clamped to 0..1.
  Color withOpacity(double opacity) const;
  // Channel-wise linear interpolation (t clamped to 0..1), rounded.
  static Color lerp(Color a, Color b, double t);
  // `fg` composited over `bg` with source-over.
  static Color alphaBlend(Color fg, Color bg);
  bool operator==(const Color&) const = default;
};

inline constexpr Color kTransparent{0x00000000};
inline constexpr Color kBlack{0xFF000000};
inline constexpr Color kWhite{0xFFFFFFFF};

}  // namespace corvane::ui
