#include "app/terminal/pane/terminal_theme.h"

#include <map>
#include <memory>

#include "app/shared/status_line_style.h"

namespace corvane {
namespace {

struct ChoiceText {
  std::string name, label, description;
};

const ChoiceText& textOf(TerminalThemeChoice c) {
  static const std::array<ChoiceText, 4> texts = {{
      {"matchApp", "Match app appearance", "Matches your app palette"},
      {"dark", "Dark", "A dark screen, whatever the app palette"},
      {"light", "Light", "A light screen, whatever the app palette"},
      {"tango", "Tango", "GNOME Terminal's palette on Ubuntu's aubergine ground"},
  }};
  return texts[static_cast<size_t>(c)];
}

constexpr Color kSearchHitBg{0xFFFFFF2B}, kSearchCurrentBg{0xFF31FF26}, kSearchHitFg{0xFF000000};

TerminalTheme table(uint32_t cursor, uint32_t selection, uint32_t fg, uint32_t bg, std::array<uint32_t, 16> ansi) {
  TerminalTheme t{.cursor = Color(cursor),
                  .selection = Color(selection),
                  .foreground = Color(fg),
                  .background = Color(bg),
                  .searchHitBackground = kSearchHitBg,
                  .searchHitBackgroundCurrent = kSearchCurrentBg,
                  .searchHitForeground = kSearchHitFg};
  for (size_t i = 0; i < ansi.size(); ++i) t.ansi[i] = Color(ansi[i]);
  return t;
}

// The theme derived from `palette`: the table of its brightness with the
// palette's accent, foreground and pane background.
TerminalTheme derive(CorvanePalette palette) {
  const PaletteColors& c = colorsOf(palette);
  TerminalTheme t = isDark(palette) ? darkTerminalTheme() : lightTerminalTheme();
  t.cursor = c.accent;
  t.selection = c.accent.withOpacity(0.3);
  t.foreground = c.foreground;
  t.background = c.windowBg;
  return t;
}

}  // namespace

const std::string& terminalThemeName(TerminalThemeChoice c) { return textOf(c).name; }
const std::string& terminalThemeLabel(TerminalThemeChoice c) { return textOf(c).label; }
const std::string& terminalThemeDescription(TerminalThemeChoice c) { return textOf(c).description; }

std::optional<TerminalThemeChoice> terminalThemeByName(std::string_view name) {
  for (TerminalThemeChoice c : kAllTerminalThemeChoices)
    if (terminalThemeName(c) == name) return c;
  return std::nullopt;
}

const TerminalTheme& darkTerminalTheme() {
  static const TerminalTheme t =
      table(0xFFAEAFAD, 0x663B8EEA, 0xFFFFFFFF, 0xFF181818,
            {0xFF000000, 0xFFCD3131, 0xFF0DBC79, 0xFFE5E510, 0xFF2472C8, 0xFFBC3FBC, 0xFF11A8CD, 0xFFE5E5E5, 0xFF666666,
             0xFFF14C4C, 0xFF23D18B, 0xFFF5F543, 0xFF3B8EEA, 0xFFD670D6, 0xFF29B8DB, 0xFFFFFFFF});
  return t;
}

const TerminalTheme& lightTerminalTheme() {
  static const TerminalTheme t =
      table(0xFF0969DA, 0x4D0969DA, 0xFF1F2328, 0xFFFFFFFF,
            {0xFF24292F, 0xFFCF222E, 0xFF116329, 0xFF4D2D00, 0xFF0969DA, 0xFF8250DF, 0xFF1B7C83, 0xFF5C6570, 0xFF57606A,
             0xFFA40E26, 0xFF1A7F37, 0xFF633C01, 0xFF006CE3, 0xFF8749F7, 0xFF297A8E, 0xFF69737D});
  return t;
}

const TerminalTheme& tangoTerminalTheme() {
  static const TerminalTheme t =
      table(0xFFFFFFFF, 0x66729FCF, 0xFFFFFFFF, 0xFF300A24,
            {0xFF2E3436, 0xFFCC0000, 0xFF4E9A06, 0xFFC4A000, 0xFF3465A4, 0xFF75507B, 0xFF06989A, 0xFFD3D7CF, 0xFF555753,
             0xFFEF2929, 0xFF8AE234, 0xFFFCE94F, 0xFF729FCF, 0xFFAD7FA8, 0xFF34E2E2, 0xFFEEEEEC});
  return t;
}

namespace {
// One shared object per palette for the life of the process.
const TerminalTheme& matchAppTheme(CorvanePalette palette) {
  static std::map<CorvanePalette, std::unique_ptr<TerminalTheme>> cache;
  auto& slot = cache[palette];
  if (!slot) slot = std::make_unique<TerminalTheme>(derive(palette));
  return *slot;
}
}  // namespace

const TerminalTheme& terminalScreenThemeFor(CorvanePalette palette, TerminalThemeChoice choice) {
  switch (choice) {
    case TerminalThemeChoice::dark:
      return darkTerminalTheme();
    case TerminalThemeChoice::light:
      return lightTerminalTheme();
    case TerminalThemeChoice::tango:
      return tangoTerminalTheme();
    case TerminalThemeChoice::matchApp:
      break;
  }
  return matchAppTheme(palette);
}

const TerminalTheme& terminalThemeFor(CorvanePalette palette, TerminalThemeChoice choice) {
  const TerminalTheme& screen = terminalScreenThemeFor(palette, choice);
  bool screenDark = !TerminalThemeSemantics::lightGround(screen);
  return screenDark == isDark(palette) ? screen : matchAppTheme(palette);
}

bool TerminalThemeSemantics::lightGround(const TerminalTheme& t) { return relativeLuminance(t.background) > 0.5; }

Color TerminalThemeSemantics::muted(const TerminalTheme& t) {
  return t.foreground.withOpacity(lightGround(t) ? 0.70 : 0.54);
}

Future<void> TerminalThemeStore::load() {
  Future<std::optional<std::string>> read = store_.read(kKey);
  TerminalThemeChoice choice = TerminalThemeChoice::matchApp;
  try {
    std::optional<std::string> stored = co_await guard(read);
    if (stored) choice = terminalThemeByName(*stored).value_or(TerminalThemeChoice::matchApp);
  } catch (const std::exception&) {
  }
  replace(choice);
}

void TerminalThemeStore::set(TerminalThemeChoice c) {
  if (c == value_) return;
  replace(c);
  try {
    store_.write(kKey, terminalThemeName(c)).ignore();
  } catch (const std::exception&) {
  }
}

void TerminalThemeStore::replace(TerminalThemeChoice c) {
  if (c == value_) return;
  value_ = c;
  notifyListeners();
}

TerminalThemeStore& terminalThemeStore() {
  static TerminalThemeStore* store = new TerminalThemeStore(CorvaneFileStore::shared());
  return *store;
}

}  // namespace corvane
