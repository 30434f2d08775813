#include "app/shared/corvane_palette.h"

namespace corvane {
namespace {

struct PaletteEntry {
  std::string id, label, description;
  Brightness brightness;
  PaletteColors colors;
};

constexpr Color c(uint32_t v) { return Color(v); }

const std::array<PaletteEntry, 12>& entries() {
  using B = Brightness;
  static const std::array<PaletteEntry, 12> table = {{
      {"graphite", "Graphite", "Neutral charcoal", B::dark,
       {c(0xFFF5F5F5), c(0xFF181818), c(0xFF141414), c(0xFF1E1E1E), c(0xFF252525), c(0xFF282828), c(0xFF1C1C1C),
        c(0xFF2C2C2C), c(0xFFBDCBDC)}},
      {"dusk", "Dusk", "Soft plum", B::dark,
       {c(0xFFF5F5F5), c(0xFF181818), c(0xFF141414), c(0xFF1E1E1E), c(0xFF252525), c(0xFF463746), c(0xFF332936),
        c(0xFF3D333F), c(0xFFD8CCE1)}},
      {"midnight", "Midnight", "Deep indigo", B::dark,
       {c(0xFFF5F5F5), c(0xFF171B29), c(0xFF141722), c(0xFF202638), c(0xFF2A3348), c(0xFF252D43), c(0xFF1B2030),
        c(0xFF262F46), c(0xFFB1C7F5)}},
      {"slate", "Slate", "Cool blue gray", B::dark,
       {c(0xFFF5F5F5), c(0xFF222A35), c(0xFF1B222C), c(0xFF2C3543), c(0xFF374457), c(0xFF354153), c(0xFF273140),
        c(0xFF344154), c(0xFFBDD3E7)}},
      {"forest", "Forest", "Quiet evergreen", B::dark,
       {c(0xFFF5F5F5), c(0xFF18231E), c(0xFF141C18), c(0xFF202C25), c(0xFF2A3A31), c(0xFF2B3B31), c(0xFF1B2720),
        c(0xFF293A31), c(0xFFB4D8BE)}},
      {"ember", "Ember", "Warm earth", B::dark,
       {c(0xFFF5F5F5), c(0xFF26201C), c(0xFF1E1A17), c(0xFF312923), c(0xFF3D342C), c(0xFF3D322A), c(0xFF2B221D),
        c(0xFF3C3129), c(0xFFE6C39E)}},
      {"paper", "Paper", "Neutral light", B::light,
       {c(0xFF1F1F1D), c(0xFFFAFAF9), c(0xFFF3F3F1), c(0xFFFFFFFF), c(0xFFEBEBE8), c(0xFFE6E6E3), c(0xFFEEEEEC),
        c(0xFFE2E2DF), c(0xFF3D5A8A)}},
      {"mist", "Mist", "Cool light", B::light,
       {c(0xFF1B2330), c(0xFFF7F9FC), c(0xFFEEF2F7), c(0xFFFFFFFF), c(0xFFE3E9F1), c(0xFFE1E7F0), c(0xFFE9EEF5),
        c(0xFFDCE4EE), c(0xFF2F5BB8)}},
      {"plum", "Plum", "White with a plum sidebar", B::light,
       {c(0xFF1D1C1D), c(0xFFFFFFFF), c(0xFFF8F8F8), c(0xFFF8F8F8), c(0xFFEFEFEF), c(0xFFF8F8F8), c(0xFFF4F4F4),
        c(0xFFEDEDED), c(0xFF1264A3), c(0xFF1D1C1D), c(0xFF616061), c(0xFF686768), std::nullopt, c(0xFF3F0E40),
        c(0xFF350D36), c(0xFF0B4C8C), c(0xFFFFFFFF), c(0xFFCFC3CF)}},
      {"night", "Night", "Near-black, untinted", B::dark,
       {c(0xFFD1D2D3), c(0xFF1A1D21), c(0xFF19171D), c(0xFF222529), c(0xFF27292D), c(0xFF19171D), c(0xFF121016),
        c(0xFF222529), c(0xFF1D9BD1), c(0xFFD1D2D3), c(0xFFABABAD), c(0xFF9A9B9E)}},
      {"cloud", "Cloud", "White with gray sidebars", B::light,
       {c(0xFF313338), c(0xFFFFFFFF), c(0xFFF2F3F5), c(0xFFEBEDEF), c(0xFFE3E5E8), c(0xFFF2F3F5), c(0xFFE3E5E8),
        c(0xFFFFFFFF), c(0xFF4752C4), c(0xFF313338), c(0xFF4E5058), c(0xFF5C5E66)}},
      {"storm", "Storm", "Soft gray with a darker rail", B::dark,
       {c(0xFFDBDEE1), c(0xFF313338), c(0xFF2B2D31), c(0xFF383A40), c(0xFF35373C), c(0xFF2B2D31), c(0xFF1E1F22),
        c(0xFF2B2D31), c(0xFF949CF7), c(0xFFDBDEE1), c(0xFFB5BAC1), c(0xFFA3A9B1), c(0xFFFF8F8A)}},
  }};
  return table;
}

const PaletteEntry& entry(CorvanePalette p) { return entries()[size_t(p)]; }

}  // namespace

const PaletteColors& colorsOf(CorvanePalette p) { return entry(p).colors; }
Brightness brightnessOf(CorvanePalette p) { return entry(p).brightness; }
const std::string& paletteId(CorvanePalette p) { return entry(p).id; }
const std::string& paletteLabel(CorvanePalette p) { return entry(p).label; }
const std::string& paletteDescription(CorvanePalette p) { return entry(p).description; }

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
