// The line icons of the application: one outline icon font (loaded by the
// backend under kIconFontFamily) and one table from our glyph names to its
// code points. AppIcon draws a glyph in the ambient icon colour and size
// unless given its own.
//
//   make<AppIcon>({.glyph = AppGlyph::close, .size = 16, .color = AppPalette::textSecondary()})
#pragma once

#include <optional>
#include <string>

#include "ui/painting/color.h"
#include "ui/widgets/framework.h"

namespace corvane {

inline constexpr const char* kIconFontFamily = "Material Icons";

enum class AppGlyph {
  close,
  refresh,
  check,
  copy,
  search,
  chevronDown,
  chevronRight,
  file,
  imageFile,
  videoFile,
  audioFile,
  archive,
  document,
  textFile,
  spreadsheet,
  presentation,
  sourceCode,
  config,
  terminal,
  diff,
  database,
  collapseLeft,
  expandLeft,
  star,
  info,
  settings,
  more,
  add,
  remove,
  warning,
  edit,
  keyboard,
  keyboardTab,
  keyboardReturn,
  checkCircle,
  circleOutline,
  link,
  cloud,
  swapHoriz,
  sync,
  lock,
  cloudOff,
  block,
  hourglass,
  folder,
  computer,
  branch,
  chevronUp,
  phone,
};

// The glyph's code point in the icon font.
char32_t glyphCodePoint(AppGlyph g);
// The glyph as UTF-8 text.
std::string glyphText(AppGlyph g);

class AppIcon final : public ui::StatelessView {
 public:
  struct Args {
    AppGlyph glyph = AppGlyph::file;
    std::optional<double> size{};        // none: the ambient size, else 18
    std::optional<ui::Color> color{};    // none: the ambient icon colour
    std::optional<std::string> semanticLabel{};
    ui::Key key{};
  };
  explicit AppIcon(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
