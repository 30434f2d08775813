#include "app/shared/corvane_palette.h"

namespace corvane {
namespace {

struct PaletteEntry {
  std::string id, label, description;
  Brightness brightness;
  PaletteColors colors;
};

constexpr Color argb(uint32_t v) { return Color(v); }

const std::array<PaletteEntry, 12>& paletteEntries() {
  using B = Brightness;
  static const std::array<PaletteEntry, 12> table = {{
      {"graphite", "Graphite", "Neutral charcoal", B::dark,
       {argb(0xFFF5F5F5), argb(0xFF181818), argb(0xFF141414), argb(0xFF1E1E1E), argb(0xFF252525), argb(0xFF282828), argb(0xFF1C1C1C),
        argb(0xFF2C2C2C), argb(0xFFBDCBDC)}},
      {"dusk", "Dusk", "Soft plum", B::dark,
       {argb(0xFFF5F5F5), argb(0xFF181818), argb(0xFF141414), argb(0xFF1E1E1E), argb(0xFF252525), argb(0xFF463746), argb(0xFF332936),
        argb(0xFF3D333F), argb(0xFFD8CCE1)}},
      {"midnight", "Midnight", "Deep indigo", B::dark,
       {argb(0xFFF5F5F5), argb(0xFF171B29), argb(0xFF141722), argb(0xFF202638), argb(0xFF2A3348), argb(0xFF252D43), argb(0xFF1B2030),
        argb(0xFF262F46), argb(0xFFB1C7F5)}},
      {"slate", "Slate", "Cool blue gray", B::dark,
       {argb(0xFFF5F5F5), argb(0xFF222A35), argb(0xFF1B222C), argb(0xFF2C3543), argb(0xFF374457), argb(0xFF354153), argb(0xFF273140),
        argb(0xFF344154), argb(0xFFBDD3E7)}},
      {"forest", "Forest", "Quiet evergreen", B::dark,
       {argb(0xFFF5F5F5), argb(0xFF18231E), argb(0xFF141C18), argb(0xFF202C25), argb(0xFF2A3A31), argb(0xFF2B3B31), argb(0xFF1B2720),
        argb(0xFF293A31), argb(0xFFB4D8BE)}},
      {"ember", "Ember", "Warm earth", B::dark,
       {argb(0xFFF5F5F5), argb(0xFF26201C), argb(0xFF1E1A17), argb(0xFF312923), argb(0xFF3D342C), argb(0xFF3D322A), argb(0xFF2B221D),
        argb(0xFF3C3129), argb(0xFFE6C39E)}},
      {"paper", "Paper", "Neutral light", B::light,
       {argb(0xFF1F1F1D), argb(0xFFFAFAF9), argb(0xFFF3F3F1), argb(0xFFFFFFFF), argb(0xFFEBEBE8), argb(0xFFE6E6E3), argb(0xFFEEEEEC),
        argb(0xFFE2E2DF), argb(0xFF3D5A8A)}},
      {"mist", "Mist", "Cool light", B::light,
       {argb(0xFF1B2330), argb(0xFFF7F9FC), argb(0xFFEEF2F7), argb(0xFFFFFFFF), argb(0xFFE3E9F1), argb(0xFFE1E7F0), argb(0xFFE9EEF5),
        argb(0xFFDCE4EE), argb(0xFF2F5BB8)}},
      {"plum", "Plum", "White with a plum sidebar", B::light,
       {argb(0xFF1D1C1D), argb(0xFFFFFFFF), argb(0xFFF8F8F8), argb(0xFFF8F8F8), argb(0xFFEFEFEF), argb(0xFFF8F8F8), argb(0xFFF4F4F4),
        argb(0xFFEDEDED), argb(0xFF1264A3), argb(0xFF1D1C1D), argb(0xFF616061), argb(0xFF686768), std::nullopt, argb(0xFF3F0E40),
        argb(0xFF350D36), argb(0xFF0B4C8C), argb(0xFFFFFFFF), argb(0xFFCFC3CF)}},
      {"night", "Night", "Near-black, untinted", B::dark,
       {argb(0xFFD1D2D3), argb(0xFF1A1D21), argb(0xFF19171D), argb(0xFF222529), argb(0xFF27292D), argb(0xFF19171D), argb(0xFF121016),
        argb(0xFF222529), argb(0xFF1D9BD1), argb(0xFFD1D2D3), argb(0xFFABABAD), argb(0xFF9A9B9E)}},
      {"cloud", "Cloud", "White with gray sidebars", B::light,
       {argb(0xFF313338), argb(0xFFFFFFFF), argb(0xFFF2F3F5), argb(0xFFEBEDEF), argb(0xFFE3E5E8), argb(0xFFF2F3F5), argb(0xFFE3E5E8),
        argb(0xFFFFFFFF), argb(0xFF4752C4), argb(0xFF313338), argb(0xFF4E5058), argb(0xFF5C5E66)}},
      {"storm", "Storm", "Soft gray with a darker rail", B::dark,
       {argb(0xFFDBDEE1), argb(0xFF313338), argb(0xFF2B2D31), argb(0xFF383A40), argb(0xFF35373C), argb(0xFF2B2D31), argb(0xFF1E1F22),
        argb(0xFF2B2D31), argb(0xFF949CF7), argb(0xFFDBDEE1), argb(0xFFB5BAC1), argb(0xFFA3A9B1), argb(0xFFFF8F8A)}},
  }};
  return table;
}

const PaletteEntry& paletteEntry(CorvanePalette p) { return paletteEntries()[size_t(p)]; }

}  // namespace

const PaletteColors& colorsOf(CorvanePalette p) { return paletteEntry(p).colors; }
Brightness brightnessOf(CorvanePalette p) { return paletteEntry(p).brightness; }
const std::string& paletteId(CorvanePalette p) { return paletteEntry(p).id; }
const std::string& paletteLabel(CorvanePalette p) { return paletteEntry(p).label; }
const std::string& paletteDescription(CorvanePalette p) { return paletteEntry(p).description; }

std::optional<CorvanePalette> paletteById(std::string_view id) {
  for (CorvanePalette p : kAllPalettes) {
    if (paletteId(p) == id) return p;
  }
  return std::nullopt;
}

CorvanePalette paletteFromId(std::string_view id) { return paletteById(id).value_or(CorvanePalette::graphite); }

boost::json::object nativeColors(CorvanePalette p) {
  const PaletteColors& k = colorsOf(p);
  boost::json::object o;
  o["tabBar"] = int64_t(k.tabBar.argb);
  o["workspace"] = int64_t(k.workspace.argb);
  o["search"] = int64_t(k.search.argb);
  o["accent"] = int64_t(k.accent.argb);
  o["foreground"] = int64_t(k.foreground.argb);
  o["dark"] = isDark(p);
  return o;
}

}  // namespace corvane
