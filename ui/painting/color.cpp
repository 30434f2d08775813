#include "ui/painting/color.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui {

Color Color::withOpacity(double opacity) const {
  return withAlpha(int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)));
}

Color Color::lerp(Color a, Color b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
  return fromARGB(mix(a.alpha(), b.alpha()), mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

Color Color::alphaBlend(Color fg, Color bg) {
  int fa = fg.alpha();
  if (fa == 0) return bg;
  if (fa == 255) return fg;
  int ba = bg.alpha();
  if (ba == 255) {
    auto ch = [fa](int f, int b) { return (f * fa + b * (255 - fa)) / 255; };
    return fromARGB(255, ch(fg.red(), bg.red()), ch(fg.green(), bg.green()), ch(fg.blue(), bg.blue()));
  }
  int outA = fa + ba * (255 - fa) / 255;
  if (outA == 0) return kTransparent;
  auto ch = [&](int f, int b) { return (f * fa + b * ba * (255 - fa) / 255) / outA; };
  return fromARGB(outA, ch(fg.red(), bg.red()), ch(fg.green(), bg.green()), ch(fg.blue(), bg.blue()));
}

}  // namespace corvane::ui
