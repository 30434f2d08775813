#include "app/shared/app_surface.h"

namespace corvane {
namespace {

ui::BoxShadow shadowOf(uint32_t color, double dy, double blur, double spread) {
  return {Color(color), {0, dy}, blur, spread};
}

}  // namespace

Shadows AppSurface::shadow() {
  if (AppTheme::isDark()) return {shadowOf(0x66000000, 10, 24, -10), shadowOf(0x40000000, 1, 4, 0)};
  return {shadowOf(0x14000000, 10, 24, -10), shadowOf(0x0A000000, 1, 4, 0)};
}

Shadows AppSurface::composerShadow() {
  if (AppTheme::isDark()) return {shadowOf(0x80000000, 12, 30, -6), shadowOf(0x4D000000, 3, 10, -3)};
  return {shadowOf(0x1F000000, 10, 28, -6), shadowOf(0x14000000, 2, 8, -2)};
}

Shadows AppGlass::shadow() {
  if (AppTheme::isDark()) return {shadowOf(0x66000000, 7, 18, -7), shadowOf(0x33000000, 1, 3, 0)};
  return {shadowOf(0x14000000, 6, 16, -6), shadowOf(0x0A000000, 1, 2, 0)};
}

Shadows AppGlass::cardShadow() {
  if (AppTheme::isDark()) return {shadowOf(0x59000000, 4, 10, -4)};
  return {shadowOf(0x0F000000, 3, 8, -3), shadowOf(0x08000000, 1, 1, 0)};
}

}  // namespace corvane
