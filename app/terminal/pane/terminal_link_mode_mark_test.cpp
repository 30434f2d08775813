#include "app/terminal/pane/terminal_link_mode_mark.h"

#include <gtest/gtest.h>

#include "app/shared/app_theme.h"

namespace corvane {
namespace {

TEST(TerminalLinkModeMark, LooksByModeAndBrightness) {
  struct Case {
    const char* mode;
    bool dark;
    AppGlyph glyph;
    std::optional<uint32_t> color;  // none: the palette's secondary text
    const char* label;
  };
  const Case cases[] = {
      {"p2p", true, AppGlyph::link, 0xFF3FB950, "P2P \u00B7 Direct peer connection"},
      {"p2p", false, AppGlyph::link, 0xFF146C34, "P2P \u00B7 Direct peer connection"},
      {"turn", true, AppGlyph::cloud, 0xFFFFB020, "TURN \u00B7 Via Cloudflare relay"},
      {"turn", false, AppGlyph::cloud, 0xFF9A4708, "TURN \u00B7 Via Cloudflare relay"},
      {"relay", true, AppGlyph::swapHoriz, std::nullopt, "WS \u00B7 Via Corvane WebSocket relay"},
      {"relay", false, AppGlyph::swapHoriz, std::nullopt, "WS \u00B7 Via Corvane WebSocket relay"},
      {"quic", true, AppGlyph::swapHoriz, std::nullopt, "WS \u00B7 Via Corvane WebSocket relay"},
  };
  const Brightness before = AppTheme::brightness().value();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.dark ? " dark" : " light"));
    AppTheme::brightness().setValue(c.dark ? Brightness::dark : Brightness::light);
    const TerminalLinkModeLook look = terminalLinkModeLook(c.mode);
    EXPECT_EQ(look.glyph, c.glyph);
    EXPECT_EQ(look.label, c.label);
    EXPECT_EQ(look.color, c.color ? ui::Color(*c.color) : AppPalette::textSecondary());
  }
  AppTheme::brightness().setValue(before);
}

}  // namespace
}  // namespace corvane
