// How one command's keys change from the application: what a new key
// would clash with, and the file bindings that give a command exactly one
// new stroke, or exactly its defaults again. Plain lists; no files.
//
//   auto clash = findShortcutConflict(keymap, "pane.zoom", KeymapContext::workspace, {s}, titleOf);
//   auto next = rebindBindings(custom, defaults, "pane.zoom", KeymapContext::workspace, s);
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shortcuts/resolved_keymap.h"

namespace corvane {

struct ShortcutConflict {
  std::string label;
  std::optional<KeymapContext> context;  // none: the terminal owns the key
};

// The contexts a binding made in `c` takes effect in.
std::vector<KeymapContext> contextsReachedFrom(KeymapContext c);
// The six strokes the terminal keeps, with their labels.
std::vector<std::pair<KeyStroke, std::string>> terminalOwnedStrokes();

std::optional<ShortcutConflict> findShortcutConflict(const ResolvedKeymap& keymap, const std::string& command,
                                                     KeymapContext context, const std::vector<KeyStroke>& strokes,
                                                     const std::function<std::string(const std::string&)>& label);
// `custom` without the changes concerning `command` in `context`.
std::vector<KeyBinding> resetBindings(const std::vector<KeyBinding>& custom, const std::vector<KeyBinding>& defaults,
                                      const std::string& command, KeymapContext context);
// `custom` with `command` bound to `stroke` alone in `context`.
std::vector<KeyBinding> rebindBindings(const std::vector<KeyBinding>& custom, const std::vector<KeyBinding>& defaults,
                                       const std::string& command, KeymapContext context, const KeyStroke& stroke);

}  // namespace corvane
