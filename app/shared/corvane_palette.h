// The twelve named palettes the application is drawn in, each with its
// fixed brightness, label, nine required and nine optional colours.
//
//   const PaletteColors& c = colorsOf(CorvanePalette::cloud);
//   Color text = c.textPrimary.value_or(c.foreground);
//   std::optional<CorvanePalette> p = paletteById("paper");
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "ui/painting/color.h"
#include "ui/scheduler/platform_dispatcher.h"

namespace corvane {

using ui::Brightness;
using ui::Color;

// In the order of the settings list and of lookups by name.
enum class CorvanePalette { graphite, dusk, midnight, slate, forest, ember, paper, mist, plum, night, cloud, storm };

inline constexpr std::array<CorvanePalette, 12> kAllPalettes = {
    CorvanePalette::graphite, CorvanePalette::dusk,  CorvanePalette::midnight, CorvanePalette::slate,
    CorvanePalette::forest,   CorvanePalette::ember, CorvanePalette::paper,    CorvanePalette::mist,
    CorvanePalette::plum,     CorvanePalette::night, CorvanePalette::cloud,    CorvanePalette::storm};

struct PaletteColors {
  Color foreground, windowBg, panelBg, cardBg, cardBgHover, workspace, tabBar, search, accent;
  std::optional<Color> textPrimary{}, textSecondary{}, textFaint{}, danger{}, sidebar{}, sidebarHover{},
      sidebarSelected{}, sidebarInk{}, sidebarInkMuted{};
};

const PaletteColors& colorsOf(CorvanePalette p);
Brightness brightnessOf(CorvanePalette p);
inline bool isDark(CorvanePalette p) { return brightnessOf(p) == Brightness::dark; }
// The stored form: the value's name.
const std::string& paletteId(CorvanePalette p);
const std::string& paletteLabel(CorvanePalette p);
const std::string& paletteDescription(CorvanePalette p);

// The palette named exactly `id` (case-sensitive), or none.
std::optional<CorvanePalette> paletteById(std::string_view id);
// As paletteById, `graphite` when no palette has that name.
CorvanePalette paletteFromId(std::string_view id);

// What the main screen hands the native side: "tabBar", "workspace",
// "search", "accent", "foreground" as ARGB integers, then "dark".
boost::json::object nativeColors(CorvanePalette p);

}  // namespace corvane
