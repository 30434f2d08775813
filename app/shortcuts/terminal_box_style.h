// How the terminal's boxes write keys and text: key display texts in plain
// words ("⌃" reads "ctrl-", "↵" reads "enter") and the monospaced style of
// the boxes. The terminal owns them; this is the least of them until its
// prompts exist.
//
//   boxKeyLabel(describeKeyBinding(b));   // "Ctrl+Shift+enter"
#pragma once

#include <optional>
#include <string>

#include "ui/painting/color.h"
#include "ui/text/text_style.h"

namespace corvane {

// "⌃" "ctrl-", "⌥" "alt-", "⇧" "shift-", "⌘" "cmd-", "↵" "enter", "⇥" "tab", "Esc" "esc".
std::string boxKeyLabel(const std::string& label);
// The terminal font at line height 1.35, in the primary text colour unless given one.
ui::TextStyle boxMonoStyle(std::optional<ui::Color> color = std::nullopt);

}  // namespace corvane
