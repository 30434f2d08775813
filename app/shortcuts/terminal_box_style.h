// How the terminal's boxes write keys and text: key display texts in plain
// words ("⌃" reads "ctrl-", "↵" reads "enter") and the monospaced style of
// the boxes. The terminal owns them; this is the least of them until its
// prompts exist.
//
//   boxKeyLabel(describeKeyBinding(b));   // "Ctrl+Shift+enter"
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/painting/color.h"
#include "ui/text/text_style.h"
#include "ui/widgets/framework.h"

namespace corvane {

// "⌃" "ctrl-", "⌥" "alt-", "⇧" "shift-", "⌘" "cmd-", "↵" "enter", "⇥" "tab", "Esc" "esc".
std::string boxKeyLabel(const std::string& label);
// The terminal font at line height 1.35, in the primary text colour unless given one.
ui::TextStyle boxMonoStyle(std::optional<ui::Color> color = std::nullopt);
// Ink for box chrome: white on a dark palette, the palette's text colour on
// a light one, at `alpha`. Text ink is never fainter than 0.68 on light.
ui::Color boxInk(double alpha);
ui::Color boxText(double alpha);
inline ui::Color boxFaint() { return boxText(0.54); }

// One key hint under a list or prompt: "esc  close".
struct BoxHint {
  std::string keyLabel;
  std::string words;
  std::function<void()> onTap{};  // unset: not clickable
};

// The hints in one wrapping row over a hairline.
class BoxHintStrip final : public ui::StatelessView {
 public:
  struct Args {
    std::vector<BoxHint> hints{};
    ui::Key key{"box-hint-strip"};
  };
  explicit BoxHintStrip(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
