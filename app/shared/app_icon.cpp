#include "app/shared/app_icon.h"

#include "app/shared/app_theme.h"
#include "app/shared/semantics_props.h"
#include "ui/widgets/text.h"

namespace corvane {
using namespace ui;

char32_t glyphCodePoint(AppGlyph g) {
  switch (g) {
    case AppGlyph::close: return 0xe5cd;
    case AppGlyph::refresh: return 0xe5d5;
    case AppGlyph::check: return 0xe5ca;
    case AppGlyph::copy: return 0xe14d;
    case AppGlyph::search: return 0xe8b6;
    case AppGlyph::chevronDown: return 0xe5cf;
    case AppGlyph::chevronRight: return 0xe5cc;
    case AppGlyph::file: return 0xe24d;
    case AppGlyph::imageFile: return 0xe3f4;
    case AppGlyph::videoFile: return 0xe02c;
    case AppGlyph::audioFile: return 0xe3a1;
    case AppGlyph::archive: return 0xeb2c;
    case AppGlyph::document: return 0xe873;
    case AppGlyph::textFile: return 0xef42;
    case AppGlyph::spreadsheet: return 0xe265;
    case AppGlyph::presentation: return 0xe41b;
    case AppGlyph::sourceCode: return 0xe86f;
    case AppGlyph::config: return 0xead3;
    case AppGlyph::terminal: return 0xeb8e;
    case AppGlyph::diff: return 0xeb7d;
    case AppGlyph::database: return 0xe1db;
    case AppGlyph::collapseLeft: return 0xe5dc;
    case AppGlyph::expandLeft: return 0xe5dd;
    case AppGlyph::star: return 0xe838;
    case AppGlyph::info: return 0xe88e;
    case AppGlyph::settings: return 0xe8b8;
    case AppGlyph::more: return 0xe5d3;
    case AppGlyph::add: return 0xe145;
    case AppGlyph::remove: return 0xe872;
    case AppGlyph::warning: return 0xe002;
    case AppGlyph::edit: return 0xe3c9;
    case AppGlyph::keyboard: return 0xe312;
    case AppGlyph::keyboardTab: return 0xe31c;
    case AppGlyph::keyboardReturn: return 0xe31b;
    case AppGlyph::checkCircle: return 0xe86c;
    case AppGlyph::circleOutline: return 0xe836;
    case AppGlyph::link: return 0xe157;
    case AppGlyph::cloud: return 0xe2bd;
    case AppGlyph::swapHoriz: return 0xe8d4;
    case AppGlyph::sync: return 0xe627;
    case AppGlyph::lock: return 0xe897;
    case AppGlyph::cloudOff: return 0xe2c1;
    case AppGlyph::block: return 0xe14b;
    case AppGlyph::hourglass: return 0xe88b;
    case AppGlyph::folder: return 0xe2c7;
    case AppGlyph::computer: return 0xe30a;
    case AppGlyph::branch: return 0xe0b6;
    case AppGlyph::chevronUp: return 0xe5ce;
    case AppGlyph::phone: return 0xe32c;
  }
  return 0xe24d;
}

std::string glyphText(AppGlyph g) {
  char32_t c = glyphCodePoint(g);  // all in the basic plane, three UTF-8 bytes
  std::string s;
  s += char(0xE0 | (c >> 12));
  s += char(0x80 | ((c >> 6) & 0x3F));
  s += char(0x80 | (c & 0x3F));
  return s;
}

ViewPtr AppIcon::build(BuildContext& context) const {
  const IconTheme* ambient = IconTheme::of(context);
  double size = a_.size.value_or(ambient && ambient->args().size ? *ambient->args().size : 18);
  std::optional<Color> color = a_.color;
  if (!color && ambient && ambient->args().color) color = ambient->args().color;
  if (!color) color = AppTheme::isDark() ? kWhite : kBlack;
  if (ambient && ambient->args().opacity) color = color->withOpacity(color->opacity() * *ambient->args().opacity);
  TextStyle style{.color = color, .fontFamily = std::string(kIconFontFamily), .fontSize = size, .height = 1.0};
  ViewPtr glyph = make<Text>({.data = glyphText(a_.glyph), .style = style, .maxLines = 1, .textScaleFactor = 1.0});
  ViewPtr box = make<SizedBox>({.width = size, .height = size, .child = make<Center>({.child = glyph})});
  if (!a_.semanticLabel) return excludeSemantics(box);
  return make<Semantics>({.properties = semanticsOf({.label = *a_.semanticLabel}), .child = excludeSemantics(box)});
}

}  // namespace corvane
