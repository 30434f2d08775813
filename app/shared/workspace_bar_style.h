// Two small style sheets: the monospaced look of the main window's bars
// (text style, measurement that never shrinks when a label turns bold, the
// character cell, grouped footer texts laid on the cell grid) and the
// colours and text styles of the machines roster.
//
//   TextStyle s = workspaceBarTextStyle({.emphasized = true});
//   double h = workspaceBarControlHeight(ctx);
#pragma once

#include <optional>
#include <string>

#include "app/shared/app_theme.h"

namespace corvane {

struct WorkspaceBarTextArgs {
  std::optional<Color> color{};
  bool emphasized = false;
};
TextStyle workspaceBarTextStyle(const WorkspaceBarTextArgs& a = {});

// The size `text` needs in the bar style at the context's text scale: the
// larger of its regular and bold layouts.
ui::Size workspaceBarTextSizeOf(ui::BuildContext& context, const std::string& text, bool grouped = false);
ui::Size workspaceBarTextSize(double textScale, const std::string& text, bool grouped = false);
// Ten "m" in the bar style divided by 10, and that text's line height.
ui::Size workspaceBarCellSizeOf(ui::BuildContext& context);
// The cell height, never less than 28.
double workspaceBarControlHeight(ui::BuildContext& context);
// Groups joined by three spaces shrink to about two cells; spaces within a
// group widen by a quarter cell.
ui::TextSpan workspaceBarGroupTextSpan(const std::string& text, double cellWidth, TextStyle style = {});

struct MachinesStyle {
  static Color background() { return byBrightness(0xFF141416, 0xFFFFFFFF); }
  static Color selected() { return byBrightness(0xFF1C2B40, 0xFFEAF2FE); }
  static Color selectedInk() { return byBrightness(0xFFB8D4FF, 0xFF14498F); }
  static Color accent() { return byBrightness(0xFF6AA4F8, 0xFF1A73E8); }
  static Color field() { return byBrightness(0xFF1B1B1E, 0xFFF6F6F7); }
  static Color label() { return byBrightness(0xFF75757E, 0xFF9A9AA3); }
  static Color chip() { return byBrightness(0xFF27272B, 0xFFEEF0F3); }
  static Color online() { return byBrightness(0xFF43C882, 0xFF1E9E5A); }
  static Color asleep() { return byBrightness(0xFFE0A83C, 0xFFC98A13); }
  static Color offline() { return byBrightness(0xFF5C5C65, 0xFFB3B3BB); }

  static TextStyle title();
  static TextStyle name(bool selected);
  static TextStyle body(std::optional<Color> color = std::nullopt);
  static TextStyle identity();
  static TextStyle small(std::optional<Color> color = std::nullopt, bool heading = false);
};

}  // namespace corvane
