#include "app/terminal/pane/terminal_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/terminal/pane/terminal_font_store.h"

namespace corvane {
namespace {

std::string utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The 256-colour cube and grey ramp above the sixteen theme colours.
Color extendedColor(uint32_t index) {
  if (index >= 232) {
    int v = 8 + 10 * static_cast<int>(index - 232);
    return Color::fromARGB(255, v, v, v);
  }
  uint32_t i = index - 16;
  auto level = [](uint32_t n) { return n == 0 ? 0 : static_cast<int>(55 + 40 * n); };
  return Color::fromARGB(255, level(i / 36), level((i / 6) % 6), level(i % 6));
}

}  // namespace

Color terminalColorIn(const TerminalColor& c, const TerminalTheme& theme, Color fallback) {
  switch (c.kind) {
    case TerminalColorKind::defaultColor:
      return fallback;
    case TerminalColorKind::palette:
      return c.value < 16 ? theme.ansi[c.value] : extendedColor(std::min<uint32_t>(c.value, 255));
    case TerminalColorKind::rgb:
      return Color(0xFF000000u | (c.value & 0xFFFFFFu));
  }
  return fallback;
}

std::optional<std::pair<TerminalCellPos, TerminalCellPos>> TerminalSelection::range(
    const TerminalBuffer& buffer) const {
  std::optional<size_t> a = buffer.lineOf(base), b = buffer.lineOf(extent);
  if (!a || !b) return std::nullopt;
  TerminalCellPos from{*a, base.col}, to{*b, extent.col};
  if (to < from) std::swap(from, to);
  return std::make_pair(from, to);
}

std::string TerminalSelection::text(const TerminalBuffer& buffer) const {
  auto r = range(buffer);
  if (!r) return {};
  return buffer.textOfRange(r->first.line, r->first.col, r->second.line, r->second.col);
}

RenderTerminal::RenderTerminal() { setRepaintBoundary(true); }
RenderTerminal::~RenderTerminal() {
  if (a_.handle && a_.handle->box == this) a_.handle->box = nullptr;
}

void RenderTerminal::watch(TerminalEmulator* t) {
  listener_ = t ? ListenerSubscription(t->changes(), [this] { onOutput(); }) : ListenerSubscription();
}

void RenderTerminal::onOutput() {
  if (!a_.outputRepaintInterval) {
    markNeedsPaint();
    return;
  }
  if (outputTimer_.isActive()) return;  // one repaint is due already
  Loop& loop = Loop::current();
  const MonoTime now = loop.now();
  if (!lastOutputPaint_ || now - *lastOutputPaint_ >= *a_.outputRepaintInterval) {
    lastOutputPaint_ = now;
    markNeedsPaint();
    return;
  }
  outputTimer_ = loop.startTimer(*a_.outputRepaintInterval - (now - *lastOutputPaint_), [this] {
    lastOutputPaint_ = Loop::current().now();
    markNeedsPaint();
  });
}

void RenderTerminal::dropCache() {
  for (auto& [id, row] : rows_)
    for (Run& run : row.runs) retired_.push_back(std::move(run.text));
  rows_.clear();
}

void RenderTerminal::configure(const TerminalViewArgs& a) {
  const bool newTerminal = a.terminal != a_.terminal;
  const bool newLook = a.theme != a_.theme || a.font != a_.font || a.textScale != a_.textScale;
  const bool layoutChange = a.font != a_.font || a.textScale != a_.textScale || a.padding != a_.padding;
  const bool paintChange = newTerminal || newLook || a.scrollOffset != a_.scrollOffset || a.selection != a_.selection ||
                           a.findHighlight != a_.findHighlight || a.passage != a_.passage || a.linkSpans != a_.linkSpans ||
                           a.cursorVisible != a_.cursorVisible ||
                           a.focused != a_.focused || a.backgroundOpacity != a_.backgroundOpacity ||
                           a.outputRepaintInterval != a_.outputRepaintInterval;
  if (!a.outputRepaintInterval) outputTimer_.cancel();
  if (newTerminal) watch(a.terminal);
  if (a_.handle && a_.handle != a.handle && a_.handle->box == this) a_.handle->box = nullptr;
  if (a.handle) a.handle->box = this;
  if (newTerminal || newLook) dropCache();
  a_ = a;
  if (layoutChange || newTerminal) {
    cell_ = a_.font ? terminalCellSize(*a_.font, a_.textScale) : ui::Size{};
    reported_ = {-1, -1};
    markNeedsLayout();
  }
  if (paintChange) markNeedsPaint();
}

void RenderTerminal::performLayout() {
  setSize(constraints().biggest());
  if (cell_.width <= 0 || cell_.height <= 0) return;
  int cols = static_cast<int>(std::floor((size().width - 2 * a_.padding) / cell_.width));
  int rows = static_cast<int>(std::floor((size().height - 2 * a_.padding) / cell_.height));
  std::pair<int, int> now{std::max(cols, 0), std::max(rows, 0)};
  if (now != reported_ && now.first > 0 && now.second > 0) {
    reported_ = now;
    if (a_.onViewport) a_.onViewport(now.first, now.second);
  }
}

namespace {

bool blankRow(const TerminalRow& row) {
  for (const TerminalCell& c : row.cells) {
    if ((c.codePoint != 0 && c.codePoint != U' ') || c.reverse || c.underline ||
        c.bg.kind != TerminalColorKind::defaultColor)
      return false;
  }
  return true;
}

}  // namespace

double RenderTerminal::maxScrollOffset() const {
  if (!a_.terminal || cell_.height <= 0) return 0;
  const TerminalBuffer& b = a_.terminal->buffer();
  const double view = size().height - 2 * a_.padding;
  size_t end = b.lineCount();
  // A screen taller than the view (the stream keeps a minimum height) ends
  // at its last row with content, the cursor's row, or the last row that
  // fits below the screen's top, whichever is lowest: blank rows under a
  // short output would push it out of sight.
  if (static_cast<double>(b.rows()) * cell_.height > view) {
    const size_t top = b.screenTop();
    const size_t fits = static_cast<size_t>(std::max(std::floor(view / cell_.height), 1.0));
    const size_t cursor = top + static_cast<size_t>(std::max(a_.terminal->cursorRow(), 0));
    size_t last = end;
    while (last > cursor + 1 && last > top + fits && blankRow(b.line(last - 1))) --last;
    end = last;
  }
  return std::max(0.0, static_cast<double>(end) * cell_.height - view);
}

double RenderTerminal::scrollOffset() const {
  return a_.scrollOffset ? std::clamp(*a_.scrollOffset, 0.0, maxScrollOffset()) : maxScrollOffset();
}

TerminalCellPos RenderTerminal::cellAt(ui::Offset local) const {
  if (!a_.terminal || cell_.width <= 0 || cell_.height <= 0) return {};
  const TerminalBuffer& b = a_.terminal->buffer();
  double y = local.dy - a_.padding + scrollOffset();
  double x = local.dx - a_.padding;
  auto line = static_cast<long long>(std::floor(y / cell_.height));
  line = std::clamp<long long>(line, 0, static_cast<long long>(b.lineCount()) - 1);
  int col = static_cast<int>(std::lround(x / cell_.width));
  return {static_cast<size_t>(line), std::clamp(col, 0, b.cols())};
}

std::optional<TerminalCellPos> RenderTerminal::cellUnder(ui::Offset local) const {
  if (!a_.terminal || cell_.width <= 0 || cell_.height <= 0) return std::nullopt;
  const TerminalBuffer& b = a_.terminal->buffer();
  const double line = std::floor((local.dy - a_.padding + scrollOffset()) / cell_.height);
  const double col = std::floor((local.dx - a_.padding) / cell_.width);
  if (line < 0 || col < 0 || line >= static_cast<double>(b.lineCount()) || col >= b.cols()) return std::nullopt;
  return TerminalCellPos{static_cast<size_t>(line), static_cast<int>(col)};
}

ui::Offset RenderTerminal::cellOrigin(size_t line, int col) const {
  return {a_.padding + col * cell_.width, a_.padding + static_cast<double>(line) * cell_.height - scrollOffset()};
}

namespace {

// A cell's colours in the theme, with reverse video applied; no background
// for the theme's own ground.
struct CellLook {
  Color fg;
  std::optional<Color> bg;
  bool underline = false, bold = false;
  bool operator==(const CellLook&) const = default;
};

CellLook lookOf(const TerminalCell& c, const TerminalTheme& theme) {
  CellLook look{.fg = terminalColorIn(c.fg, theme, theme.foreground),
                .bg = std::nullopt,
                .underline = c.underline,
                .bold = c.bold};
  if (c.bg.kind != TerminalColorKind::defaultColor) look.bg = terminalColorIn(c.bg, theme, theme.background);
  if (c.reverse) {
    Color fg = look.bg.value_or(theme.background);
    look.bg = look.fg;
    look.fg = fg;
  }
  return look;
}

// A band of cells with its edges on whole pixels, so the bands of
// neighbouring rows and runs meet without a seam (fractional cell sizes
// would leave half-covered pixels on both sides of each shared edge).
ui::Rect cellBand(double x0, double x1, double y0, double y1) {
  return ui::Rect{std::round(x0), std::round(y0), std::round(x1), std::round(y1)};
}

// A band's fill has hard edges: the pane may sit at a fractional place in
// the window, where smoothed edges of two bands sharing one would each
// half-cover its pixels and let the ground show through between them.
ui::Paint bandFill(Color color) {
  ui::Paint paint = ui::Paint::fill(color);
  paint.antiAlias = false;
  return paint;
}

}  // namespace

const RenderTerminal::RowLayout& RenderTerminal::layoutRow(const TerminalRow& row) {
  RowLayout& slot = rows_[row.id];
  slot.paintStamp = paintStamp_;
  if (slot.valid && slot.writeCount == row.writeCount) return slot;
  slot.valid = true;
  for (Run& run : slot.runs) retired_.push_back(std::move(run.text));
  slot.runs.clear();
  slot.writeCount = row.writeCount;
  ++laidOut_;
  const TerminalTheme& theme = *a_.theme;
  const ui::TextStyle base = terminalContentStyle(*a_.font);
  size_t markAt = 0;
  const int n = static_cast<int>(row.cells.size());
  int col = 0;
  while (col < n) {
    const TerminalCell& first = row.cells[static_cast<size_t>(col)];
    const CellLook look = lookOf(first, theme);
    if ((first.codePoint == 0 || first.codePoint == U' ') && !look.underline && !look.bg) {
      ++col;
      continue;
    }
    Run run;
    run.col = col;
    run.color = look.fg;
    run.background = look.bg;
    run.underline = look.underline;
    std::string text;
    while (col < n) {
      const TerminalCell& c = row.cells[static_cast<size_t>(col)];
      if (c.width == 0) {  // the second half of a wide character
        ++col;
        ++run.cells;
        continue;
      }
      if (lookOf(c, theme) != look) break;
      // Wide characters stand alone, so the grid stays aligned after them.
      if (c.width > 1 && run.cells > 0) break;
      text += c.codePoint ? utf8Of(c.codePoint) : std::string(" ");
      while (markAt < row.marks.size() && row.marks[markAt].first < col) ++markAt;
      if (markAt < row.marks.size() && row.marks[markAt].first == col)
        for (char32_t m : row.marks[markAt].second) text += utf8Of(m);
      ++run.cells;
      ++col;
      if (c.width > 1) break;
    }
    if (!run.underline && !run.background) {
      while (!text.empty() && text.back() == ' ') {
        text.pop_back();
        --run.cells;
      }
    }
    if (text.empty()) continue;
    ui::TextStyle style = base;
    style.color = run.color;
    if (look.bold) style.fontWeight = 700;
    auto p = std::make_shared<ui::Paragraph>(ui::TextSpan{.text = std::move(text), .style = style},
                                             ui::ParagraphStyle{.softWrap = false, .textScale = a_.textScale});
    p->layout(std::numeric_limits<double>::infinity());
    run.text = std::move(p);
    slot.runs.push_back(std::move(run));
  }
  return slot;
}

void RenderTerminal::paint(ui::Canvas& canvas, ui::Offset offset) {
  ++paintStamp_;
  laidOut_ = 0;
  // Paragraphs dropped while the last recording was made may still be
  // referenced by it: they go with the one before.
  graveyard_ = std::move(retired_);
  retired_.clear();
  const ui::Rect bounds = ui::Rect::fromOffsetSize(offset, size());
  if (!a_.terminal || !a_.theme || !a_.font || cell_.height <= 0) return;
  const TerminalTheme& theme = *a_.theme;
  if (a_.backgroundOpacity >= 1) {
    canvas.drawRect(bounds, ui::Paint::fill(theme.background));
  } else if (a_.backgroundOpacity > 0) {
    canvas.drawRect(bounds, ui::Paint::fill(theme.background.withOpacity(a_.backgroundOpacity)));
  }
  canvas.save();
  canvas.clipRect(bounds);
  const TerminalBuffer& buffer = a_.terminal->buffer();
  const double lineH = cell_.height, cellW = cell_.width;
  const double scroll = scrollOffset();
  const double top = offset.dy + a_.padding;
  const double left = offset.dx + a_.padding;
  const auto firstLine = static_cast<size_t>(std::floor(scroll / lineH));
  const size_t lines = buffer.lineCount();
  std::optional<std::pair<TerminalCellPos, TerminalCellPos>> sel;
  if (a_.selection) sel = a_.selection->range(buffer);
  std::optional<std::pair<TerminalCellPos, TerminalCellPos>> passage;
  if (a_.passage) passage = a_.passage->range(buffer);
  const size_t cursorLine = buffer.screenTop() + static_cast<size_t>(std::max(a_.terminal->cursorRow(), 0));
  const int cursorCol = a_.terminal->cursorCol();
  for (size_t line = firstLine; line < lines; ++line) {
    const double y = top + static_cast<double>(line) * lineH - scroll;
    if (y >= offset.dy + size().height) break;
    const TerminalRow& row = buffer.line(line);
    const RowLayout& layout = layoutRow(row);
    for (const Run& run : layout.runs) {
      if (run.background)
        canvas.drawRect(cellBand(left + run.col * cellW, left + (run.col + run.cells) * cellW, y, y + lineH),
                        bandFill(*run.background));
    }
    if (sel && line >= sel->first.line && line <= sel->second.line) {
      int from = line == sel->first.line ? sel->first.col : 0;
      int to = line == sel->second.line ? sel->second.col : buffer.cols();
      if (to > from)
        canvas.drawRect(cellBand(left + from * cellW, left + to * cellW, y, y + lineH), bandFill(theme.selection));
    }
    if (passage && line >= passage->first.line && line <= passage->second.line) {
      canvas.drawRect(cellBand(left, left + buffer.cols() * cellW, y, y + lineH), bandFill(theme.selection));
    }
    if (const auto& hit = a_.findHighlight; hit && line >= hit->first.line && line <= hit->second.line) {
      int from = line == hit->first.line ? hit->first.col : 0;
      int to = line == hit->second.line ? hit->second.col : buffer.cols();
      if (to > from)
        canvas.drawRect(cellBand(left + from * cellW, left + to * cellW, y, y + lineH),
                        bandFill(Color(kTerminalFindHighlight)));
    }
    const bool cursorHere = line == cursorLine && a_.cursorVisible && a_.terminal->cursorVisible();
    if (cursorHere) {
      ui::Rect box = ui::Rect::fromLTWH(left + cursorCol * cellW, y, cellW, lineH);
      if (a_.focused) {
        canvas.drawRect(box, ui::Paint::fill(theme.cursor));
      } else {
        canvas.drawRect(ui::EdgeInsets::all(0.5).deflateRect(box), ui::Paint::stroke(theme.cursor, 1));
      }
    }
    for (const Run& run : layout.runs) {
      const double x = left + run.col * cellW;
      canvas.drawParagraph(*run.text, {x, y});
      if (run.underline)
        canvas.drawLine({x, y + lineH - 1}, {x + run.cells * cellW, y + lineH - 1}, ui::Paint::stroke(run.color, 1));
    }
    for (const TerminalLinkSpan& span : a_.linkSpans) {
      if (span.row < 0 || static_cast<size_t>(span.row) != line) continue;
      const double thickness = std::max(1.0, std::round(lineH / 16));
      const double x = left + span.start * cellW;
      const double ly = y + lineH - thickness / 2;
      const Color color = terminalColorIn(row.cell(span.start).fg, theme, theme.foreground);
      canvas.drawLine({x, ly}, {x + (span.end - span.start + 1) * cellW, ly}, ui::Paint::stroke(color, thickness));
    }
    if (cursorHere && a_.focused) {
      // The glyph under a block cursor in the ground colour.
      const TerminalCell& c = row.cell(cursorCol);
      if (c.codePoint && c.codePoint != U' ') {
        ui::TextStyle style = terminalContentStyle(*a_.font, theme.background);
        auto p = std::make_shared<ui::Paragraph>(ui::TextSpan{.text = utf8Of(c.codePoint), .style = style},
                                                 ui::ParagraphStyle{.softWrap = false, .textScale = a_.textScale});
        p->layout(std::numeric_limits<double>::infinity());
        canvas.drawParagraph(*p, {left + cursorCol * cellW, y});
        retired_.push_back(std::move(p));
      }
    }
  }
  canvas.restore();
  // Rows not drawn this time are forgotten.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (it->second.paintStamp != paintStamp_) {
      for (Run& run : it->second.runs) retired_.push_back(std::move(run.text));
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace corvane
