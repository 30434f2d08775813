// Fixed tints and shadows beside the palette colours: each a dark and a
// light value chosen by the current brightness when read. The reading view
// must watch the theme to be rebuilt when the brightness changes.
//
//   BoxDecoration d; d.color = AppGlass::surfaceFill(); d.boxShadow = AppGlass::cardShadow();
#pragma once

#include <vector>

#include "app/shared/app_theme.h"

namespace corvane {

using Shadows = std::vector<ui::BoxShadow>;

struct AppSurface {
  static Color hoverFill() { return byBrightness(0x0DFFFFFF, 0x07000000); }
  static Color recess() { return byBrightness(0x0FFFFFFF, 0x08000000); }
  static Color recessHover() { return byBrightness(0x1AFFFFFF, 0x12000000); }
  static Color selectedFill() { return byBrightness(0x14FFFFFF, 0x0D000000); }
  static Color wellFill() { return byBrightness(0x0FFFFFFF, 0x12000000); }
  static Color accentWash() { return byBrightness(0x242F5BEA, 0x142F5BEA); }
  static Color accentWashHover() { return byBrightness(0x332F5BEA, 0x1F2F5BEA); }
  static Shadows shadow();
  static Shadows composerShadow();
};

struct AppGlass {
  static Color hair() { return byBrightness(0x1FFFFFFF, 0x14000000); }
  static Color rowHoverFill() { return byBrightness(0xFF272727, 0xFFEAEAE7); }
  static Color surfaceFill() { return byBrightness(0xFF202020, 0xFFFFFFFF); }
  static Color lift() { return byBrightness(0x2EFFFFFF, 0x2E000000); }
  static Shadows shadow();
  static Shadows cardShadow();
};

}  // namespace corvane
