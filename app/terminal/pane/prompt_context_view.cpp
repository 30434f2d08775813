#include "app/terminal/pane/prompt_context_view.h"

#include <cmath>
#include <map>
#include <tuple>

#include "app/shared/app_theme.h"
#include "app/shared/appearance_prefs_store.h"
#include "app/shared/text_measure.h"
#include "app/terminal/pane/terminal_font_store.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

using Part = PromptSegment::Part;

bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

ui::Color mutedInk() { return AppPalette::textPrimary().withOpacity(0.6); }

struct MeasureKey {
  std::string text;
  std::string family;
  double size;
  int weight;
  double height;
  double scale;
  auto tie() const { return std::tie(text, family, size, weight, height, scale); }
  bool operator<(const MeasureKey& o) const { return tie() < o.tie(); }
};

std::map<MeasureKey, double>& measureCache() {
  static std::map<MeasureKey, double> cache;
  return cache;
}

// Byte offsets of the code points of UTF-8 text (and its size at the end).
std::vector<size_t> codePointStarts(const std::string& s) {
  std::vector<size_t> out;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
  out.push_back(s.size());
  return out;
}

}  // namespace

ui::TextStyle promptTextStyle(ui::Color color) {
  return AppType::monoLabel({.color = color, .fontWeight = 400, .height = 1.35});
}

double promptMeasure(const std::string& text, const ui::TextStyle& style, double textScale) {
  auto& cache = measureCache();
  MeasureKey key{text,
                 style.fontFamily.value_or(""),
                 style.fontSize.value_or(0),
                 style.fontWeight.value_or(400),
                 style.height.value_or(0),
                 textScale};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (cache.size() > 512) cache.clear();
  const double w = singleLineWidth(text, style, textScale);
  cache.emplace(std::move(key), w);
  return w;
}

size_t promptMeasureCacheSize() { return measureCache().size(); }

std::vector<PromptSegment> promptSegments(const PromptContext& c, const PromptPrefs& prefs) {
  std::vector<PromptSegment> out;
  auto colour = [&](ui::Color on) { return prefs.color ? on : mutedInk(); };
  if (present(c.corvane))
    out.push_back({Part::corvane, ">_", std::nullopt, "Corvane", *c.corvane, mutedInk()});
  if (present(c.note)) out.push_back({Part::note, "", std::nullopt, "", *c.note, mutedInk()});
  if (prefs.machine && present(c.machine))
    out.push_back({Part::machine, "@", AppGlyph::computer, "Machine", *c.machine, colour(AppPalette::swarmAccent())});
  if (prefs.project && present(c.project))
    out.push_back({Part::project, "/", AppGlyph::folder, "Project", *c.project,
                   colour(byBrightness(0xFF2DD4BF, 0xFF0D6B63))});
  if (prefs.branch && present(c.branch))
    out.push_back({Part::branch, "git:", AppGlyph::branch, "Branch", *c.branch,
                   colour(byBrightness(0xFF3FB950, 0xFF146C34))});
  return out;
}

std::string promptContextLabel(const std::vector<PromptSegment>& segments) {
  std::string out;
  for (const PromptSegment& s : segments) {
    if (!out.empty()) out += ", ";
    out += s.label.empty() ? s.value : s.label + ": " + s.value;
  }
  return out;
}

std::optional<std::vector<double>> fitPromptSegments(const std::vector<PromptSegment>& segments, PromptStyle style,
                                                     double width,
                                                     const std::function<double(const std::string&)>& measure) {
  if (!std::isfinite(width)) return std::nullopt;
  std::vector<double> widths;
  double chrome = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    const PromptSegment& s = segments[i];
    widths.push_back(measure(s.value) + 1);
    if (!s.mark.empty()) chrome += (style != PromptStyle::plain && s.icon ? 12 : measure(s.mark)) + 4;
    if (style == PromptStyle::powerline) {
      chrome += i == 0 ? 18 : 24;
    } else if (i > 0) {
      chrome += 12;
    }
  }
  double sum = 0;
  for (double w : widths) sum += w;
  double excess = chrome + sum - width;
  if (excess > 0) {
    const double minimum = measure("mmmmmm\u2026");
    for (Part part : {Part::note, Part::project, Part::machine, Part::branch, Part::corvane}) {
      for (size_t i = 0; i < segments.size() && excess > 0; ++i) {
        if (segments[i].part != part) continue;
        const double take = std::min(excess, std::max(0.0, widths[i] - minimum));
        widths[i] -= take;
        excess -= take;
      }
    }
    double total = 0;
    for (double w : widths) total += w;
    if (excess > 0 && total > 0) {
      const double k = std::clamp((total - excess) / total, 0.0, 1.0);
      for (double& w : widths) w *= k;
    }
  }
  for (double& w : widths) w = std::floor(w);
  return widths;
}

std::string promptMiddleEllipsis(const std::string& text, double width,
                                 const std::function<double(const std::string&)>& measure) {
  const std::vector<size_t> at = codePointStarts(text);
  const size_t n = at.size() - 1;
  auto kept = [&](size_t k) -> std::string {
    if (k >= n) return text;
    const size_t head = (k + 1) / 2, tail = k / 2;
    return text.substr(0, at[head]) + "\u2026" + text.substr(at[n - tail]);
  };
  size_t lo = 0, hi = n;
  std::string best = "\u2026";
  while (lo <= hi) {
    const size_t mid = lo + (hi - lo) / 2;
    std::string candidate = kept(mid);
    if (measure(candidate) <= width) {
      best = std::move(candidate);
      lo = mid + 1;
    } else {
      if (mid == 0) break;
      hi = mid - 1;
    }
  }
  return best;
}

ui::ViewPtr PromptContextView::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  TerminalFontScope::watch(context);
  const PromptContext data = a_.context;
  return ui::make<ui::ListenableBuilder>(
      {.listenable = &appearancePrefsStore(), .builder = [data](ui::BuildContext&, const ui::ViewPtr&) -> ui::ViewPtr {
         const PromptPrefs prefs = appearancePrefsStore().value().prompt;
         const std::vector<PromptSegment> segments = promptSegments(data, prefs);
         if (segments.empty()) return ui::make<ui::SizedBox>({});
         return ui::make<ui::LayoutBuilder>(
             {.builder = [segments, prefs](ui::BuildContext&, const ui::BoxConstraints& c) -> ui::ViewPtr {
               const ui::TextStyle base = promptTextStyle(mutedInk());
               auto measure = [&](const std::string& t) { return promptMeasure(t, base, 1); };
               const std::optional<std::vector<double>> widths =
                   fitPromptSegments(segments, prefs.style, c.maxWidth, measure);
               const bool powerline = prefs.style == PromptStyle::powerline;
               std::vector<ui::ViewPtr> row;
               for (size_t i = 0; i < segments.size(); ++i) {
                 const PromptSegment& s = segments[i];
                 const ui::TextStyle style = promptTextStyle(s.color);
                 std::vector<ui::ViewPtr> parts;
                 if (!s.mark.empty()) {
                   if (prefs.style != PromptStyle::plain && s.icon) {
                     parts.push_back(ui::make<AppIcon>({.glyph = *s.icon, .size = 12, .color = s.color}));
                   } else {
                     parts.push_back(ui::text(s.mark, style));
                   }
                   parts.push_back(ui::make<ui::SizedBox>({.width = 4.0}));
                 }
                 if (widths) {
                   const double w = (*widths)[i];
                   const bool middle = s.part == PromptSegment::Part::project || s.part == PromptSegment::Part::note;
                   const std::string shown = middle && measure(s.value) > w
                                                 ? promptMiddleEllipsis(s.value, w, [&](const std::string& t) {
                                                     return promptMeasure(t, style, 1);
                                                   })
                                                 : s.value;
                   parts.push_back(ui::make<ui::SizedBox>(
                       {.width = w,
                        .child = ui::make<ui::Text>(
                            {.data = shown, .style = style, .overflow = ui::TextOverflow::ellipsis, .maxLines = 1})}));
                 } else {
                   parts.push_back(ui::make<ui::Flexible>({.child = ui::make<ui::Text>(
                                                               {.data = s.value,
                                                                .style = style,
                                                                .overflow = ui::TextOverflow::ellipsis,
                                                                .maxLines = 1})}));
                 }
                 ui::ViewPtr seg = ui::make<ui::Row>({.mainAxisSize = ui::MainAxisSize::min, .children = std::move(parts)});
                 if (powerline) {
                   seg = ui::make<ui::DecoratedBox>(
                       {.decoration = {.color = s.color.withOpacity(0.14)},
                        .child = ui::make<ui::Padding>(
                            {.padding = ui::EdgeInsets::only(i == 0 ? 6 : 12, 2, 12, 2), .child = seg})});
                 } else if (i > 0) {
                   row.push_back(ui::make<ui::SizedBox>({.width = 12.0}));
                 }
                 row.push_back(widths ? seg : ui::make<ui::Flexible>({.child = seg}));
               }
               ui::SemanticsProperties semantics;
               semantics.label = promptContextLabel(segments);
               ui::ViewPtr line = ui::make<ui::Row>({.mainAxisSize = ui::MainAxisSize::min, .children = std::move(row)});
               if (widths) {
                 line = ui::make<ui::Clip>({.child = line});
               }
               return ui::make<ui::Semantics>(
                   {.properties = std::move(semantics), .child = ui::excludeSemantics(line)});
             }});
       }});
}

}  // namespace corvane
