// One line of context for a pane in the manner of a shell prompt: the
// corvane's name, a note, the machine, the project and the branch, each
// with its mark and colour, fitted into the width it gets (the note shrinks
// first, the corvane last, then everything scales).
//
//   make<PromptContextView>({.context = {.machine = "Studio", .project = "~/src/app", .branch = "main"}})
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/shared/app_icon.h"
#include "app/shared/appearance_prefs.h"
#include "ui/painting/color.h"
#include "ui/text/text_style.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct PromptContext {
  std::optional<std::string> corvane{}, machine{}, project{}, branch{}, note{};
  bool operator==(const PromptContext&) const = default;
};

struct PromptSegment {
  enum class Part { corvane, note, machine, project, branch };
  Part part = Part::corvane;
  std::string mark{};
  std::optional<AppGlyph> icon{};
  std::string label{};  // empty for the note
  std::string value{};
  ui::Color color{};
};

// The shown segments in their order.
std::vector<PromptSegment> promptSegments(const PromptContext& c, const PromptPrefs& prefs);
// What a screen reader hears: "Corvane: x, note, Machine: y".
std::string promptContextLabel(const std::vector<PromptSegment>& segments);

// The widths of the segments' values for the width `width` (none when it is
// not finite); `measure` gives a text's width in the line's style.
std::optional<std::vector<double>> fitPromptSegments(const std::vector<PromptSegment>& segments, PromptStyle style,
                                                     double width,
                                                     const std::function<double(const std::string&)>& measure);

// The longest text of `text`'s beginning, "…" and its end that fits
// `width`; cut between whole characters, so a surrogate pair or a UTF-8
// sequence is never split.
std::string promptMiddleEllipsis(const std::string& text, double width,
                                 const std::function<double(const std::string&)>& measure);

// The line's style: monospaced label, weight 400, line height 1.35.
ui::TextStyle promptTextStyle(ui::Color color);
// Widths through the shared cache of (text, style, scale); emptied once it
// holds more than 512 entries.
double promptMeasure(const std::string& text, const ui::TextStyle& style, double textScale);
size_t promptMeasureCacheSize();

class PromptContextView final : public ui::StatelessView {
 public:
  struct Args {
    PromptContext context{};
    ui::Key key{"prompt-context"};
  };
  explicit PromptContextView(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
