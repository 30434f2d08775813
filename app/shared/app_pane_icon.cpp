#include "app/shared/app_pane_icon.h"

#include <map>
#include <numbers>

#include "app/core/text_units.h"
#include "app/shared/app_theme.h"
#include "ui/widgets/basic.h"

namespace corvane {
using namespace ui;

ViewPtr AppPaneIcon::build(BuildContext& context) const {
  switch (a_.symbol) {
    case AppPaneSymbol::close: return make<AppIcon>({.glyph = AppGlyph::close, .size = a_.size, .color = a_.color});
    case AppPaneSymbol::reload: return make<AppIcon>({.glyph = AppGlyph::refresh, .size = a_.size, .color = a_.color});
    case AppPaneSymbol::collapseLeft:
      return make<AppIcon>({.glyph = AppGlyph::collapseLeft, .size = a_.size, .color = a_.color});
    case AppPaneSymbol::expandLeft:
      return make<AppIcon>({.glyph = AppGlyph::expandLeft, .size = a_.size, .color = a_.color});
    default: break;
  }
  const IconTheme* ambient = IconTheme::of(context);
  Color ink = a_.color ? *a_.color : ambient && ambient->args().color ? *ambient->args().color : kBlack;
  double opacity = ambient && ambient->args().opacity ? *ambient->args().opacity : 1;
  ink = ink.withOpacity(ink.opacity() * opacity);
  return make<CustomPaint>(
      {.painter = std::make_shared<PaneSymbolPainter>(a_.symbol, ink), .size = {a_.size, a_.size}});
}

void PaneSymbolPainter::paint(Canvas& canvas, Size size) {
  const double sx = size.width / 24, sy = size.height / 24;
  // Width 2 in grid units: the scale makes it 2 × size / 24.
  Paint p = Paint::stroke(ink_, 2);
  p.strokeCap = StrokeCap::round;
  p.strokeJoin = StrokeJoin::round;
  canvas.save();
  canvas.scale(sx, sy);
  if (symbol_ == AppPaneSymbol::zoom) {
    for (int turn = 0; turn < 4; ++turn) {
      Path bracket;
      bracket.moveTo(9, 3);
      bracket.lineTo(7, 3);
      bracket.quadraticBezierTo(3, 3, 3, 7);
      bracket.lineTo(3, 9);
      canvas.drawPath(bracket, p);
      canvas.translate(12, 12);
      canvas.transform(Transform2D::rotation(std::numbers::pi / 2));
      canvas.translate(-12, -12);
    }
  } else {
    canvas.drawRRect(BorderRadius::circular(4).toRRect(Rect{3, 3, 21, 21}), p);
    if (symbol_ == AppPaneSymbol::splitRight) {
      canvas.drawLine({12, 3}, {12, 21}, p);
    } else {
      canvas.drawLine({3, 12}, {21, 12}, p);
    }
  }
  canvas.restore();
}

bool PaneSymbolPainter::shouldRepaint(const CustomPainter& old) const {
  auto* o = dynamic_cast<const PaneSymbolPainter*>(&old);
  return !o || o->symbol_ != symbol_ || o->ink_ != ink_;
}

namespace {

const std::map<std::string, AppGlyph, std::less<>>& extensionMap() {
  static const std::map<std::string, AppGlyph, std::less<>> map = [] {
    const std::vector<std::pair<AppGlyph, std::vector<const char*>>> groups = {
        {AppGlyph::imageFile,
         {"png", "jpg", "jpeg", "gif", "webp", "bmp", "tif", "tiff", "heic", "heif", "avif", "ico", "svg", "psd", "fig",
          "sketch"}},
        {AppGlyph::videoFile, {"mp4", "mov", "m4v", "webm", "mkv", "avi"}},
        {AppGlyph::audioFile, {"mp3", "wav", "m4a", "aac", "flac", "ogg", "opus"}},
        {AppGlyph::archive,
         {"zip", "tar", "gz", "tgz", "bz2", "xz", "zst", "7z", "rar", "dmg", "iso", "jar", "apk", "ipa"}},
        {AppGlyph::document, {"pdf", "doc", "docx", "rtf", "odt", "pages", "epub"}},
        {AppGlyph::textFile, {"txt", "md", "markdown", "mdx", "rst", "log"}},
        {AppGlyph::spreadsheet, {"csv", "tsv", "xls", "xlsx", "numbers", "ods"}},
        {AppGlyph::presentation, {"ppt", "pptx", "key", "odp"}},
        {AppGlyph::sourceCode,
         {"dart", "ts",  "tsx", "js",  "jsx",  "mjs",   "cjs", "py",   "go",   "rs",     "java", "kt",
          "swift", "c",  "cc",  "cpp", "h",    "hpp",   "m",   "mm",   "cs",   "rb",     "php",  "lua",
          "r",    "html", "css", "scss", "vue", "svelte", "sql", "ipynb", "makefile", "dockerfile"}},
        {AppGlyph::config, {"json", "jsonl", "yaml", "yml", "toml", "xml", "plist", "ini", "env", "lock", "conf"}},
        {AppGlyph::terminal, {"sh", "bash", "zsh", "fish", "ps1", "bat", "command"}},
        {AppGlyph::diff, {"diff", "patch"}},
        {AppGlyph::database, {"db", "sqlite", "sqlite3"}},
    };
    std::map<std::string, AppGlyph, std::less<>> m;
    for (auto& [glyph, exts] : groups) {
      for (const char* e : exts) m.emplace(e, glyph);
    }
    return m;
  }();
  return map;
}

}  // namespace

AppGlyph fileTypeIcon(std::string_view name) {
  std::string lower = toLowerText(name);
  size_t dot = lower.rfind('.');
  std::string key = dot == std::string::npos ? lower : lower.substr(dot + 1);
  auto it = extensionMap().find(key);
  return it == extensionMap().end() ? AppGlyph::file : it->second;
}

std::string pullRequestIconAsset(std::string_view state) {
  std::string name = state == "Merged" ? "git-merge"
                     : state == "Closed" ? "git-pull-request-closed"
                     : state == "Draft"  ? "git-pull-request-draft"
                                         : "git-pull-request";
  return "assets/octicons/" + name + ".svg";
}

Color pullRequestIconColor(std::string_view state, const StatusLineScheme& scheme, PullRequestIconOptions o) {
  if (!o.color) return scheme.foreground;
  bool light = o.brightness ? *o.brightness == Brightness::light : relativeLuminance(scheme.background) > 0.5;
  if (state == "Open") return Color(light ? 0xFF1A7F37 : 0xFF3FB950);
  if (state == "Merged") return Color(light ? 0xFF8250DF : 0xFFBC8CFF);
  if (state == "Closed") return Color(light ? 0xFFCF222E : 0xFFF85149);
  return Color(light ? 0xFF656D76 : 0xFF9198A1);
}

}  // namespace corvane
