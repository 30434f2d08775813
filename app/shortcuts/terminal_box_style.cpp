#include "app/shortcuts/terminal_box_style.h"

#include <utility>

#include "app/shared/app_theme.h"

namespace corvane {

std::string boxKeyLabel(const std::string& label) {
  static const std::pair<std::string, std::string> kReplacements[] = {
      {"⌃", "ctrl-"}, {"⌥", "alt-"}, {"⇧", "shift-"}, {"⌘", "cmd-"}, {"↵", "enter"}, {"⇥", "tab"}, {"Esc", "esc"}};
  std::string out = label;
  for (const auto& [from, to] : kReplacements)
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
      out.replace(at, from.size(), to);
  return out;
}

ui::TextStyle boxMonoStyle(std::optional<ui::Color> color) {
  return AppType::mono({.color = color.value_or(AppPalette::textPrimary()), .height = 1.35});
}

}  // namespace corvane
