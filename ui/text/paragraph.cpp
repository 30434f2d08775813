#include "ui/text/paragraph.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/text/text_shaper.h"

namespace corvane::ui {

std::u16string toUtf16(std::string_view s) {
  // ASCII, the usual case, widens as it is.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::u16string(s.begin(), s.end());
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
  return std::u16string(u.getBuffer(), size_t(u.length()));
}

std::string toUtf8(std::u16string_view s) {
  if (std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; })) return std::string(s.begin(), s.end());
  std::string out;
  icu::UnicodeString(s.data(), int32_t(s.size())).toUTF8String(out);
  return out;
}

namespace {

// Break iterators are costly to create; one of each per thread is reused.
icu::BreakIterator* cachedIterator(bool line) {
  thread_local std::unique_ptr<icu::BreakIterator> chars, lines;
  auto& slot = line ? lines : chars;
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(line ? icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status)
                    : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) slot.reset();
  }
  return slot.get();
}

bool isAsciiWithoutCr(const std::u16string& t) {
  for (char16_t c : t) {
    if (c >= 0x80 || c == u'\r') return false;
  }
  return true;
}

}  // namespace

bool internal::plainLineBreaks(std::u16string_view text, std::vector<char>& breakAt) {
  auto plain = [](char16_t c) {
    return c == u' ' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  };
  if (!std::all_of(text.begin(), text.end(), plain)) return false;
  breakAt.assign(text.size() + 1, 0);
  breakAt[0] = breakAt[text.size()] = 1;
  for (size_t i = 1; i < text.size(); ++i) breakAt[i] = text[i - 1] == u' ' && text[i] != u' ';
  return true;
}

Paragraph::Paragraph(TextSpan root, ParagraphStyle style) : root_(std::move(root)), style_(std::move(style)) {
  shape();
}

void Paragraph::flatten(const TextSpan& span, const TextStyle& inherited) {
  TextStyle st = inherited.merge(span.style);
  if (!span.text.empty()) {
    size_t start = text_.size();
    text_ += toUtf16(span.text);
    runs_.push_back({start, text_.size(), resolve(st, style_.textScale)});
  }
  for (const TextSpan& c : span.children) flatten(c, st);
}

void Paragraph::shape() {
  flatten(root_, TextStyle{});
  if (runs_.empty()) runs_.push_back({0, 0, resolve(root_.style, style_.textScale)});
  // Grapheme boundaries.
  std::vector<size_t> bounds;
  bounds.reserve(text_.size() + 1);
  graphemes_.reserve(text_.size());
  if (isAsciiWithoutCr(text_)) {
    for (size_t i = 0; i <= text_.size(); ++i) bounds.push_back(i);
  } else if (icu::BreakIterator* it = cachedIterator(false)) {
    icu::UnicodeString u(false, text_.data(), int32_t(text_.size()));
    it->setText(u);
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) bounds.push_back(size_t(p));
  }
  if (bounds.empty() || bounds.back() != text_.size()) bounds.push_back(text_.size());
  // Line break opportunities.
  std::vector<char> breakAt;
  if (text_.empty() || !internal::plainLineBreaks(text_, breakAt)) {
    breakAt.assign(text_.size() + 1, 0);
    if (icu::BreakIterator* it = cachedIterator(true); it && !text_.empty()) {
      icu::UnicodeString u(false, text_.data(), int32_t(text_.size()));
      it->setText(u);
      for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) breakAt[size_t(p)] = 1;
    }
  }
  size_t run = 0;
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    size_t s = bounds[i], e = bounds[i + 1];
    while (run + 1 < runs_.size() && runs_[run].end <= s) ++run;
    char16_t c = text_[s];
    bool hard = c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
    graphemes_.push_back({s, e, 0, int(run), c == u' ' || c == u'\t', hard, breakAt[s] != 0});
  }
  // Advances, one shaper call per run.
  size_t g = 0;
  for (size_t r = 0; r < runs_.size(); ++r) {
    std::vector<size_t> starts;
    starts.reserve(runs_.size() == 1 ? graphemes_.size() : 0);
    size_t first = g;
    while (g < graphemes_.size() && graphemes_[g].run == int(r)) starts.push_back(graphemes_[g++].start - runs_[r].start);
    if (starts.empty()) continue;
    std::u16string_view view(text_.data() + runs_[r].start, runs_[r].end - runs_[r].start);
    std::vector<double> adv = textShaper().advances(view, starts, runs_[r].style);
    for (size_t k = 0; k < starts.size(); ++k) {
      Grapheme& gr = graphemes_[first + k];
      if (gr.hardBreak) continue;
      gr.advance = (k < adv.size() ? adv[k] : 0) + runs_[r].style.letterSpacing + (gr.space ? runs_[r].style.wordSpacing : 0);
    }
  }
  if (style_.ellipsis) {
    ResolvedTextStyle es = runs_.back().style;
    std::u16string e = toUtf16(*style_.ellipsis);
    std::vector<size_t> starts;
    for (size_t i = 0; i < e.size(); ++i) {
      if (!(e[i] >= 0xDC00 && e[i] <= 0xDFFF)) starts.push_back(i);
    }
    for (double a : textShaper().advances(e, starts, es)) ellipsisWidth_ += a + es.letterSpacing;
  }
  // Intrinsic widths: widest unbreakable piece and widest hard line.
  double word = 0, line = 0;
  for (const Grapheme& gr : graphemes_) {
    if (gr.hardBreak) {
      maxIntrinsic_ = std::max(maxIntrinsic_, line);
      minIntrinsic_ = std::max(minIntrinsic_, word);
      line = word = 0;
      continue;
    }
    if (gr.breakBefore) {
      minIntrinsic_ = std::max(minIntrinsic_, word);
      word = 0;
    }
    line += gr.advance;
    if (!gr.space) word += gr.advance;
  }
  maxIntrinsic_ = std::max(maxIntrinsic_, line);
  minIntrinsic_ = std::max(minIntrinsic_, word);
}

double Paragraph::lineWidth(size_t first, size_t last) const {
  while (last > first && (graphemes_[last - 1].space || graphemes_[last - 1].hardBreak)) --last;
  double w = 0;
  for (size_t i = first; i < last; ++i) w += graphemes_[i].advance;
  return w;
}

void Paragraph::finishLine(size_t first, size_t last, bool hard, double top) {
  LineBox box{};
  auto consider = [&](const ResolvedTextStyle& st) {
    LineBox b = textShaper().lineBox(st);
    box.height = std::max(box.height, b.height);
    box.ascent = std::max(box.ascent, b.ascent);
  };
  bool any = false;
  for (size_t i = first; i < last; ++i) {
    if (graphemes_[i].hardBreak) continue;
    consider(runs_[size_t(graphemes_[i].run)].style);
    any = true;
  }
  if (!any) {
    size_t r = first < graphemes_.size() ? size_t(graphemes_[first].run) : runs_.size() - 1;
    consider(runs_[r].style);
  }
  if (style_.strut) {
    ResolvedTextStyle ss = runs_.front().style;
    if (style_.strut->fontSize) ss.fontSize = *style_.strut->fontSize * style_.textScale;
    if (style_.strut->height) ss.height = style_.strut->height;
    if (style_.strut->fontFamily) ss.fontFamily = *style_.strut->fontFamily;
    LineBox sb = textShaper().lineBox(ss);
    if (style_.strut->forceStrutHeight) {
      box = sb;
    } else {
      box.height = std::max(box.height, sb.height);
      box.ascent = std::max(box.ascent, sb.ascent);
    }
  }
  LineMetrics m;
  m.startIndex = first < graphemes_.size() ? graphemes_[first].start : text_.size();
  size_t contentEnd = last;
  if (hard && contentEnd > first && graphemes_[contentEnd - 1].hardBreak) --contentEnd;
  m.endIndex = contentEnd > first ? graphemes_[contentEnd - 1].end : m.startIndex;
  m.width = lineWidth(first, last);
  m.top = top;
  m.height = box.height;
  m.baseline = top + box.ascent;
  m.hardBreak = hard;
  lines_.push_back(m);
  lineGraphemes_.push_back({first, contentEnd});
}

void Paragraph::layout(double maxWidth, double minWidth) {
  displayed_.reset();
  lines_.clear();
  lineGraphemes_.clear();
  exceeded_ = overflowWidth_ = false;
  layoutWidth_ = maxWidth;
  const size_t n = graphemes_.size();
  const size_t maxLines = style_.maxLines && *style_.maxLines > 0 ? size_t(*style_.maxLines) : SIZE_MAX;
  double top = 0;
  size_t start = 0;
  bool wrap = style_.softWrap && std::isfinite(maxWidth);
  while (true) {
    if (lines_.size() == maxLines) {
      exceeded_ = start < n;
      break;
    }
    size_t i = start, lastBreak = start;
    double w = 0;
    bool hard = false;
    size_t end = n;
    while (i < n) {
      const Grapheme& g = graphemes_[i];
      if (g.hardBreak) {
        end = i + 1;
        hard = true;
        break;
      }
      if (i > start && g.breakBefore) lastBreak = i;
      if (wrap && i > start && !g.space && w + g.advance > maxWidth + 1e-9) {
        end = lastBreak > start ? lastBreak : i;
        break;
      }
      w += g.advance;
      ++i;
    }
    if (i >= n && !hard) end = n;
    finishLine(start, end, hard, top);
    top += lines_.back().height;
    start = end;
    if (start >= n && !(hard && start == n)) break;
  }
  // Ellipsis on the last line when text was cut or the line does not fit.
  if (style_.ellipsis && !lines_.empty()) {
    LineMetrics& last = lines_.back();
    auto& [first, lastG] = lineGraphemes_.back();
    if (exceeded_ || last.width > maxWidth + 1e-9) {
      size_t cut = lastG;
      while (cut > first && lineWidth(first, cut) + ellipsisWidth_ > maxWidth + 1e-9) --cut;
      while (cut > first && graphemes_[cut - 1].space) --cut;
      lastG = cut;
      last.endIndex = cut > first ? graphemes_[cut - 1].end : last.startIndex;
      last.width = lineWidth(first, cut) + ellipsisWidth_;
      last.ellipsized = true;
      exceeded_ = true;
    }
  }
  longestLine_ = 0;
  for (const LineMetrics& l : lines_) {
    longestLine_ = std::max(longestLine_, l.width);
    if (l.width > maxWidth + 1e-9) overflowWidth_ = true;
  }
  width_ = std::clamp(maxIntrinsic_, minWidth, std::max(minWidth, maxWidth));
  if (!std::isfinite(width_)) width_ = longestLine_;
  height_ = top;
  TextAlign a = style_.textAlign;
  for (LineMetrics& l : lines_) {
    double room = width_ - l.width;
    if (a == TextAlign::right || a == TextAlign::end) {
      l.left = room;
    } else if (a == TextAlign::center) {
      l.left = room / 2;
    } else {
      l.left = 0;
    }
  }
}

size_t Paragraph::lineOf(double y) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (y < lines_[i].top + lines_[i].height) return i;
  }
  return lines_.empty() ? 0 : lines_.size() - 1;
}

Offset Paragraph::offsetForIndex(size_t index) const {
  if (lines_.empty()) return {};
  index = std::min(index, text_.size());
  for (size_t li = 0; li < lines_.size(); ++li) {
    const LineMetrics& l = lines_[li];
    auto [first, last] = lineGraphemes_[li];
    bool lastLine = li + 1 == lines_.size();
    size_t nextStart = lastLine ? text_.size() + 1 : lines_[li + 1].startIndex;
    if (index >= nextStart) continue;
    double x = l.left;
    for (size_t g = first; g < last && graphemes_[g].end <= index; ++g) x += graphemes_[g].advance;
    return {x, l.top};
  }
  const LineMetrics& l = lines_.back();
  return {l.left + l.width, l.top};
}

size_t Paragraph::indexForPosition(Offset p) const {
  if (lines_.empty()) return 0;
  size_t li = p.dy < 0 ? 0 : lineOf(p.dy);
  const LineMetrics& l = lines_[li];
  auto [first, last] = lineGraphemes_[li];
  double x = l.left;
  for (size_t g = first; g < last; ++g) {
    double a = graphemes_[g].advance;
    if (p.dx < x + a / 2) return graphemes_[g].start;
    x += a;
  }
  return l.endIndex;
}

std::vector<Rect> Paragraph::boxesForRange(size_t start, size_t end) const {
  std::vector<Rect> out;
  for (size_t li = 0; li < lines_.size(); ++li) {
    const LineMetrics& l = lines_[li];
    auto [first, last] = lineGraphemes_[li];
    double x = l.left, from = -1, to = -1;
    for (size_t g = first; g < last; ++g) {
      const Grapheme& gr = graphemes_[g];
      if (gr.start >= start && gr.end <= end) {
        if (from < 0) from = x;
        to = x + gr.advance;
      }
      x += gr.advance;
    }
    if (from >= 0) out.push_back({from, l.top, to, l.top + l.height});
  }
  return out;
}

std::string Paragraph::displayedText() const {
  if (displayed_) return *displayed_;
  std::u16string out;
  for (size_t li = 0; li < lines_.size(); ++li) {
    if (li) out += u'\n';
    auto [first, last] = lineGraphemes_[li];
    size_t s = lines_[li].startIndex;
    size_t e = last > first ? graphemes_[last - 1].end : s;
    out.append(text_, s, e - s);
    if (lines_[li].ellipsized) out += toUtf16(*style_.ellipsis);
  }
  displayed_ = toUtf8(out);
  return *displayed_;
}

}  // namespace corvane::ui
