#include "ui/qt/qt_text_shaper.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace corvane::ui {
namespace {

QString toQString(std::u16string_view s) { return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size())); }

std::string fontKey(const ResolvedTextStyle& s) {
  std::string k = s.fontFamily;
  for (const std::string& f : s.fontFamilyFallback) k += "\x1f" + f;
  k += "\x1e" + std::to_string(s.fontSize) + "/" + std::to_string(s.fontWeight) + (s.italic ? "i" : "");
  return k;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A one-line layout of `text`, laid out without wrapping.
struct OneLine {
  QTextLayout layout;
  QTextLine line;
  OneLine(const QString& text, const QFont& font) : layout(text, font, &textReferenceDevice()) {
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(opt);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1e6);
    layout.endLayout();
  }
};

double widestDigit(const QFont& font) {
  QFontMetricsF fm(font, &textReferenceDevice());
  double w = 0;
  for (char c = '0'; c <= '9'; ++c) w = std::max(w, fm.horizontalAdvance(QChar(c)));
  return w;
}

}  // namespace

QPaintDevice& textReferenceDevice() {
  static QImage device = [] {
    QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780);  // 96 dpi: a point size of 0.75 × px is px pixels
    img.setDotsPerMeterY(3780);
    return img;
  }();
  return device;
}

const QFont& qtFontFor(const ResolvedTextStyle& s) {
  static std::unordered_map<std::string, QFont> cache;
  std::string key = fontKey(s);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  QFont f;
  QStringList families;
  if (!s.fontFamily.empty()) families << QString::fromStdString(s.fontFamily);
  for (const std::string& fb : s.fontFamilyFallback) families << QString::fromStdString(fb);
  if (!families.isEmpty()) f.setFamilies(families);
  f.setPointSizeF(std::max(0.1, s.fontSize) * 0.75);
  f.setWeight(QFont::Weight(std::clamp(s.fontWeight, 100, 900)));
  f.setItalic(s.italic);
  f.setKerning(true);
  f.setHintingPreference(QFont::PreferNoHinting);
  return cache.emplace(key, f).first->second;
}

bool wantsTabularFigures(const ResolvedTextStyle& s) {
  for (const FontFeature& f : s.fontFeatures) {
    if (f.tag == "tnum") return f.value != 0;
  }
  return false;
}

std::vector<double> QtTextShaper::advances(std::u16string_view run, const std::vector<size_t>& starts,
                                           const ResolvedTextStyle& style) const {
  std::vector<double> out(starts.size(), 0);
  if (starts.empty()) return out;
  const QFont& font = qtFontFor(style);
  QString text = toQString(run);
  OneLine one(text, font);
  if (!one.line.isValid()) return out;
  bool tabular = wantsTabularFigures(style);
  double digit = tabular ? widestDigit(font) : 0;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t s = starts[k], e = k + 1 < starts.size() ? starts[k + 1] : run.size();
    if (tabular && e == s + 1 && isDigit(text[qsizetype(s)])) {
      out[k] = digit;
      continue;
    }
    double x0 = one.line.cursorToX(int(s)), x1 = one.line.cursorToX(int(e));
    out[k] = std::abs(x1 - x0);
  }
  return out;
}

LineBox QtTextShaper::lineBox(const ResolvedTextStyle& style) const {
  QFontMetricsF fm(qtFontFor(style), &textReferenceDevice());
  double ascent = fm.ascent(), natural = fm.ascent() + fm.descent();
  if (!style.height) return {natural, ascent};
  double h = style.fontSize * *style.height;
  return {h, ascent + (h - natural) / 2};
}

namespace {

// Shaped runs by font and text, so a repaint of unchanged text does not
// shape it again (terminal rows and lists repaint the same runs often).
// Fonts come from qtFontFor's cache, whose entries never move.
const OneLine& shapedRun(const QString& text, const QFont& font) {
  struct Key {
    const QFont* font;
    QString text;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return qHash(k.text) ^ std::hash<const void*>()(k.font); }
  };
  static std::unordered_map<Key, std::unique_ptr<OneLine>, KeyHash> cache;
  constexpr size_t kMaxRuns = 4096;
  Key key{&font, text};
  auto it = cache.find(key);
  if (it != cache.end()) return *it->second;
  if (cache.size() >= kMaxRuns) cache.clear();
  return *cache.emplace(std::move(key), std::make_unique<OneLine>(text, font)).first->second;
}

// Draws `text` with its baseline's left end at (x, baseline).
void drawRunText(QPainter& p, const QString& text, const ResolvedTextStyle& st, double x, double baseline) {
  const OneLine& one = shapedRun(text, qtFontFor(st));
  if (!one.line.isValid()) return;
  p.setPen(QColor::fromRgba(st.color.argb));
  one.layout.draw(&p, QPointF(x, baseline - one.line.ascent()));
}

}  // namespace

void paintParagraph(QPainter& p, const Paragraph& para, Offset at) {
  const std::u16string& text = para.text();
  const auto& runs = para.runs();
  for (const LineMetrics& l : para.lines()) {
    double baseline = at.dy + l.baseline;
    for (const Paragraph::Run& r : runs) {
      size_t s = std::max(r.start, l.startIndex), e = std::min(r.end, l.endIndex);
      if (s >= e) continue;
      QString seg = toQString(std::u16string_view(text).substr(s, e - s));
      bool each = r.style.letterSpacing != 0 || r.style.wordSpacing != 0 || wantsTabularFigures(r.style);
      if (!each) {
        drawRunText(p, seg, r.style, at.dx + para.offsetForIndex(s).dx, baseline);
        continue;
      }
      // Spacing or tabular figures: each grapheme where the paragraph put it.
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, seg);
      qsizetype from = 0;
      for (qsizetype to = graphemes.toNextBoundary(); to > 0; from = to, to = graphemes.toNextBoundary()) {
        QString g = seg.mid(from, to - from);
        double x0 = para.offsetForIndex(s + size_t(from)).dx;
        double x = at.dx + x0;
        if (g.size() == 1 && isDigit(g[0]) && wantsTabularFigures(r.style)) {
          double natural = QFontMetricsF(qtFontFor(r.style), &textReferenceDevice()).horizontalAdvance(g[0]);
          x += (widestDigit(qtFontFor(r.style)) - natural) / 2;
        }
        drawRunText(p, g, r.style, x, baseline);
      }
    }
    if (l.ellipsized && para.paragraphStyle().ellipsis && !runs.empty()) {
      drawRunText(p, QString::fromStdString(*para.paragraphStyle().ellipsis), runs.back().style,
                  at.dx + l.left + l.width - para.ellipsisWidth(), baseline);
    }
  }
}

}  // namespace corvane::ui
