// The keymap file `keybindings.jsonc`: JSON with comments and trailing
// commas, holding only the user's changes to the default bindings.
//
//   KeymapConfig c = KeymapConfig::parse(text, commandIds);  // may throw
//   std::string canonical = keymapFileSource(c.bindings, commandIds);
//
// Every failure is a KeymapFormatError whose message the store shows
// behind "Keyboard config: "; a JSON syntax error carries its offset in
// the text as read.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/shortcuts/key_stroke.h"

namespace corvane {

inline constexpr std::size_t kKeymapFileLimit = 131072;
inline constexpr std::size_t kKeymapBindingLimit = 512;

struct KeymapConfig {
  // The user's bindings in file order, each custom; none command unbinds.
  std::vector<KeyBinding> bindings;

  static KeymapConfig parse(std::string_view text, const std::set<std::string>& commandIds);
};

// Blanks comments and trailing commas with spaces, keeping every other
// byte at its place. Fails with "Unterminated block comment" at the "/".
std::string cleanJsonc(std::string_view text);

// The canonical file text for the bindings: fixed header, one line per
// binding (or the examples when there are none), the sorted command ids.
std::string keymapFileSource(const std::vector<KeyBinding>& bindings, const std::set<std::string>& commandIds);

}  // namespace corvane
