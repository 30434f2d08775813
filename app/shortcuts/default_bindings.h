// The built-in default bindings of Windows, derived from the command
// table: portable "cmd" becomes Ctrl+Shift (Ctrl alone before 1-9 and the
// comma), commands with an action take the activator table's keys, and
// plain-Ctrl aliases are added where the primary binding needs Ctrl+Shift.
//
//   const std::vector<KeyBinding>& d = corvaneDefaultBindings();  // 127
//   const ResolvedKeymap& k = corvaneDefaultKeymap();
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shortcuts/corvane_command.h"
#include "app/shortcuts/key_stroke.h"
#include "app/shortcuts/resolved_keymap.h"

namespace corvane {

struct AppShortcut {
  ShortcutAction action;
  KeyActivator activator;
  std::string label;
  ShortcutGroup group;
};

// The Windows activator table, 38 rows.
std::vector<AppShortcut> appShortcuts();
KeyActivator platformActivator(const KeyActivator& a);
// The Windows form of a portable key text, in the input's order.
std::string platformWorkspaceBinding(const std::string& portable);
// "ctrl+" (or "ctrl+shift+") and the key for a primary-modifier stroke.
std::optional<std::string> windowsCtrlAliasForStroke(const std::optional<KeyStroke>& s);
// A command's default key texts on Windows, and its alias candidates.
std::vector<std::string> commandKeys(const CorvaneCommand& c);
std::vector<std::string> outsideTerminalKeys(const CorvaneCommand& c);

const std::vector<KeyBinding>& corvaneDefaultBindings();
// The defaults resolved with an empty keymap file.
const std::shared_ptr<const ResolvedKeymap>& corvaneDefaultKeymap();

// The key hint of the shortcuts sheet ("Ctrl+Shift+/").
std::optional<std::string> shortcutHintFor();
// Tab number hints show while Control alone is held.
bool showsTabShortcutHints(const ui::HardwareKeyboard& keyboard);

}  // namespace corvane
