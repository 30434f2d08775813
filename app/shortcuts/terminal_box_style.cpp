#include "app/shortcuts/terminal_box_style.h"

#include <algorithm>
#include <utility>

#include "app/shared/app_theme.h"
#include "app/shared/terminal_font.h"
#include "ui/semantics/semantics_update.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/text.h"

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

ui::Color boxInk(double alpha) {
  return (AppTheme::isDark() ? ui::Color(0xFFFFFFFF) : AppPalette::textPrimary()).withOpacity(alpha);
}

ui::Color boxText(double alpha) { return boxInk(AppTheme::isDark() ? alpha : std::max(alpha, 0.68)); }

ui::ViewPtr BoxHintStrip::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  TerminalFontScope::watch(context);
  std::vector<ui::ViewPtr> hints;
  for (size_t i = 0; i < a_.hints.size(); ++i) {
    const BoxHint& h = a_.hints[i];
    ui::TextSpan line{.style = AppType::monoMeta({.color = boxFaint()}),
                      .children = {{.text = boxKeyLabel(h.keyLabel), .style = {.color = boxInk(0.7)}},
                                   {.text = "  " + h.words}}};
    ViewPtr hint = ui::make<ui::Padding>(
        {.padding = ui::EdgeInsets::symmetric(4, 3), .child = ui::make<ui::Text>({.span = line, .maxLines = 1})});
    ui::SemanticsProperties semantics;
    semantics.label = h.words + ", " + h.keyLabel;
    if (h.onTap) {
      semantics.flags |= ui::bit(ui::SemanticsFlag::isButton);
      semantics.actions[uint64_t(ui::SemanticsAction::tap)] = h.onTap;
      hint = ui::make<ui::GestureDetector>({.onTap = h.onTap, .child = hint, .key = ui::Key("box-hint-" + std::to_string(i))});
    }
    hints.push_back(ui::make<ui::Semantics>(
        {.properties = std::move(semantics), .child = ui::excludeSemantics(std::move(hint))}));
  }
  return ui::make<ui::ConstrainedBox>(
      {.constraints = {0, ui::kInfinity, 32, ui::kInfinity},
       .child = ui::make<ui::DecoratedBox>(
           {.decoration = {.border = ui::Border{.top = {boxInk(0.08), 1}}},
            .child = ui::make<ui::Padding>(
                {.padding = ui::EdgeInsets::symmetric(8, 0),
                 .child = ui::make<ui::Align>(
                     {.alignment = ui::Alignment::centerLeft(),
                      .child = ui::make<ui::Wrap>({.spacing = 6, .children = std::move(hints)})})})})});
}

}  // namespace corvane
