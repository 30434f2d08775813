// Terminal colour themes: the user's scheme choice and its store, the three
// fixed tables, the theme derived from an application palette, and the rule
// that keeps chrome drawn in terminal colours legible.
//
//   const TerminalTheme& screen = terminalScreenThemeFor(palette, terminalThemeStore().value());
//   const TerminalTheme& chrome = terminalThemeFor(palette, terminalThemeStore().value());
//   Color label = TerminalThemeSemantics::muted(chrome);
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/corvane_file_store.h"
#include "app/shared/corvane_palette.h"
#include "ui/foundation/controller.h"

namespace corvane {

enum class TerminalThemeChoice { matchApp, dark, light, tango };

inline constexpr std::array<TerminalThemeChoice, 4> kAllTerminalThemeChoices = {
    TerminalThemeChoice::matchApp, TerminalThemeChoice::dark, TerminalThemeChoice::light, TerminalThemeChoice::tango};

// The stored form ("matchApp", "dark", "light", "tango").
const std::string& terminalThemeName(TerminalThemeChoice c);
const std::string& terminalThemeLabel(TerminalThemeChoice c);
const std::string& terminalThemeDescription(TerminalThemeChoice c);
// The choice named exactly `name`, or none.
std::optional<TerminalThemeChoice> terminalThemeByName(std::string_view name);

// The emulator view's colour set.
struct TerminalTheme {
  Color cursor, selection, foreground, background;
  // black, red, green, yellow, blue, magenta, cyan, white, then the bright ones.
  std::array<Color, 16> ansi{};
  Color searchHitBackground, searchHitBackgroundCurrent, searchHitForeground;
  bool operator==(const TerminalTheme&) const = default;
};

const TerminalTheme& darkTerminalTheme();
const TerminalTheme& lightTerminalTheme();
const TerminalTheme& tangoTerminalTheme();

// The colours the emulator view draws with.
const TerminalTheme& terminalScreenThemeFor(CorvanePalette palette, TerminalThemeChoice choice);
// The colours for chrome drawn in terminal colours: the screen theme when its
// ground is as dark or light as the palette, else the palette's own theme.
const TerminalTheme& terminalThemeFor(CorvanePalette palette, TerminalThemeChoice choice);

struct TerminalThemeSemantics {
  // The background's luminance is above 0.5.
  static bool lightGround(const TerminalTheme& t);
  // The foreground at 70 % opacity on a light ground, 54 % on a dark one.
  static Color muted(const TerminalTheme& t);
};

// The current choice, backed by the key `terminal_theme`.
class TerminalThemeStore final : public Controller {
 public:
  static constexpr const char* kKey = "terminal_theme";
  explicit TerminalThemeStore(LocalKeyValueStore& store) : store_(store) {}
  TerminalThemeChoice value() const { return value_; }
  // The stored choice; an unknown name or a failed read gives matchApp.
  Future<void> load();
  // Makes `c` current and writes it; the same choice again writes nothing.
  void set(TerminalThemeChoice c);

 private:
  void replace(TerminalThemeChoice c);
  LocalKeyValueStore& store_;
  TerminalThemeChoice value_ = TerminalThemeChoice::matchApp;
};

// The process-wide store on CorvaneFileStore::shared().
TerminalThemeStore& terminalThemeStore();

}  // namespace corvane
