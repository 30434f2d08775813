#include "app/terminal/terminal_buffer.h"

#include <algorithm>

namespace corvane {

namespace {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The text of cells [from, to) of a row, trailing blanks kept.
void appendCells(std::string& out, const TerminalRow& row, int from, int to) {
  to = std::min<int>(to, static_cast<int>(row.cells.size()));
  for (int col = std::max(from, 0); col < to; ++col) {
    const TerminalCell& cell = row.cells[static_cast<size_t>(col)];
    if (cell.width == 0) continue;
    appendUtf8(out, cell.codePoint == 0 ? U' ' : cell.codePoint);
    for (const auto& [at, marks] : row.marks) {
      if (at == col) {
        for (char32_t m : marks) appendUtf8(out, m);
      }
    }
  }
}

void dropTrailingBlanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

}  // namespace

TerminalBuffer::TerminalBuffer(int cols, int rows, size_t maxScrollback)
    : cols_(std::max(cols, 1)), rows_(std::max(rows, 1)), maxScrollback_(maxScrollback) {
  for (int r = 0; r < rows_; ++r) {
    lines_.push_back(freshRow());
  }
}

TerminalRow TerminalBuffer::freshRow() {
  TerminalRow row;
  row.id = nextId_++;
  if (!spare_.empty()) {
    row.cells = std::move(spare_.back());
    spare_.pop_back();
  }
  return row;
}

void TerminalBuffer::recycle(TerminalRow&& row) {
  if (spare_.size() >= 64) return;
  const size_t used = row.cells.size();
  row.cells.clear();
  // The storage comes from the oldest scrollback row and is long out of the
  // cache; the next new row takes it (the last one given back goes first)
  // and output writes it cell by cell. So its lines are fetched now, while
  // the current row fills: only as many as the dropped row used, as the
  // next row is likely as long.
  const char* bytes = reinterpret_cast<const char*>(row.cells.data());
  const size_t size = std::min({row.cells.capacity(), static_cast<size_t>(cols_), used + 8}) * sizeof(TerminalCell);
  for (size_t at = 0; at < size; at += 64) __builtin_prefetch(bytes + at, 1, 3);
  spare_.push_back(std::move(row.cells));
}

void TerminalBuffer::trimScrollback() {
  rowsMoved();
  while (lines_.size() > maxScrollback_ + static_cast<size_t>(rows_)) {
    recycle(std::move(lines_.front()));
    lines_.pop_front();
  }
}

std::string TerminalBuffer::lineText(size_t index) const {
  std::string out;
  if (index >= lines_.size()) return out;
  appendCells(out, lines_[index], 0, cols_);
  dropTrailingBlanks(out);
  return out;
}

std::string TerminalBuffer::textOfRange(size_t fromLine, int fromCol, size_t toLine, int toCol) const {
  std::string out;
  toLine = std::min(toLine, lines_.size() - 1);
  for (size_t i = fromLine; i <= toLine; ++i) {
    const TerminalRow& row = lines_[i];
    if (i != fromLine && !row.wrapped) out.push_back('\n');
    std::string piece;
    appendCells(piece, row, i == fromLine ? fromCol : 0, i == toLine ? toCol : cols_);
    // Blanks at the end of a row are padding unless the next row continues it.
    const bool continues = i + 1 < lines_.size() && lines_[i + 1].wrapped && i != toLine;
    if (!continues) dropTrailingBlanks(piece);
    out += piece;
  }
  return out;
}

void TerminalBuffer::putCell(int row, int col, const TerminalCell& cell) {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
  TerminalRow& r = screenRow(row);
  const auto at = static_cast<size_t>(col);
  if (r.cells.size() <= at) {
    // Only the cells up to the one written are made: output fills a row
    // from the left, one cell after the other. Storage (kept when a row is
    // recycled) grows in a few steps, not cell by cell.
    if (r.cells.capacity() <= at) {
      r.cells.reserve(std::min<size_t>(static_cast<size_t>(cols_), std::max<size_t>({64, 2 * r.cells.capacity(), at + 1})));
    }
    if (r.cells.size() == at) {
      r.cells.push_back(cell);
    } else {
      r.cells.resize(at + 1);
      r.cells[at] = cell;
    }
  } else {
    r.cells[at] = cell;
  }
  if (!r.marks.empty()) std::erase_if(r.marks, [col](const auto& m) { return m.first == col; });
  ++r.writeCount;
}

void TerminalBuffer::addMark(int row, int col, std::u32string marks) {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_ || marks.empty()) return;
  TerminalRow& r = screenRow(row);
  r.marks.emplace_back(static_cast<uint16_t>(col), std::move(marks));
  ++r.writeCount;
}

void TerminalBuffer::erase(int row, int colFrom, int colTo) {
  if (row < 0 || row >= rows_) return;
  colFrom = std::max(colFrom, 0);
  colTo = std::min(colTo, cols_);
  if (colFrom >= colTo) return;
  TerminalRow& r = screenRow(row);
  if (static_cast<size_t>(colTo) >= r.cells.size()) {
    if (static_cast<size_t>(colFrom) < r.cells.size()) r.cells.resize(static_cast<size_t>(colFrom));
  } else {
    std::fill(r.cells.begin() + colFrom, r.cells.begin() + colTo, TerminalCell{});
  }
  if (!r.marks.empty()) std::erase_if(r.marks, [&](const auto& m) { return m.first >= colFrom && m.first < colTo; });
  ++r.writeCount;
}

void TerminalBuffer::moveCells(int destRow, int destCol, int srcRow, int srcCol, int width) {
  if (destRow < 0 || destRow >= rows_ || srcRow < 0 || srcRow >= rows_) return;
  width = std::min({width, cols_ - destCol, cols_ - srcCol});
  if (width <= 0 || destCol < 0 || srcCol < 0) return;
  const TerminalRow& src = screenRow(srcRow);
  std::vector<TerminalCell> piece;
  piece.reserve(static_cast<size_t>(width));
  for (int i = 0; i < width; ++i) piece.push_back(src.cell(srcCol + i));
  TerminalRow& dest = screenRow(destRow);
  if (dest.cells.size() < static_cast<size_t>(destCol + width)) dest.cells.resize(static_cast<size_t>(destCol + width));
  std::copy(piece.begin(), piece.end(), dest.cells.begin() + destCol);
  dest.marks.clear();
  ++dest.writeCount;
}

void TerminalBuffer::setWrapped(int row, bool wrapped) {
  if (row < 0 || row >= rows_) return;
  screenRow(row).wrapped = wrapped;
}

void TerminalBuffer::scrollRows(int top, int bottom, int n) {
  rowsMoved();
  top = std::max(top, 0);
  bottom = std::min(bottom, rows_);
  const int height = bottom - top;
  if (height <= 0 || n == 0) return;
  if (n > 0 && top == 0 && bottom == rows_ && maxScrollback_ > 0) {
    // The rows that leave the top stay as scrollback.
    for (int i = 0; i < std::min(n, rows_); ++i) {
      lines_.push_back(freshRow());
    }
    trimScrollback();
    return;
  }
  const size_t first = screenTop() + static_cast<size_t>(top);
  auto begin = lines_.begin() + static_cast<ptrdiff_t>(first);
  auto end = begin + height;
  const int shift = std::min(std::abs(n), height);
  if (n > 0) {
    std::rotate(begin, begin + shift, end);
    for (auto it = end - shift; it != end; ++it) {
      recycle(std::move(*it));
      *it = freshRow();
    }
  } else {
    std::rotate(begin, end - shift, end);
    for (auto it = begin; it != begin + shift; ++it) {
      recycle(std::move(*it));
      *it = freshRow();
    }
  }
  // A moved row next to the rows that left continues nothing any more.
  const size_t joined = n > 0 ? first : first + static_cast<size_t>(shift);
  if (joined < first + static_cast<size_t>(height)) lines_[joined].wrapped = false;
}

void TerminalBuffer::resize(int cols, int rows, int pushTop) {
  rowsMoved();
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  if (rows < rows_) {
    const int leave = rows_ - rows;
    const int top = std::clamp(pushTop, 0, leave);
    // Rows pushed off the top become scrollback (or are dropped without it);
    // the rest are dropped from the bottom.
    for (int i = 0; i < leave - top; ++i) lines_.pop_back();
    rows_ = rows;
    if (maxScrollback_ == 0) {
      for (int i = 0; i < top; ++i) lines_.pop_front();
    }
  } else if (rows > rows_) {
    const int add = rows - rows_;
    rows_ = rows;
    for (int i = 0; i < add; ++i) {
      lines_.push_back(freshRow());
    }
  }
  if (cols != cols_) {
    cols_ = cols;
    for (TerminalRow& row : lines_) {
      if (row.cells.size() > static_cast<size_t>(cols)) row.cells.resize(static_cast<size_t>(cols));
      ++row.writeCount;
    }
  }
  trimScrollback();
}

TerminalAnchor TerminalBuffer::anchorAt(size_t line, int col) const {
  if (line >= lines_.size()) return TerminalAnchor{};
  return TerminalAnchor{lines_[line].id, col};
}

std::optional<size_t> TerminalBuffer::lineOf(const TerminalAnchor& anchor) const {
  if (anchor.rowId == 0) return std::nullopt;
  for (size_t i = lines_.size(); i-- > 0;) {
    if (lines_[i].id == anchor.rowId) return i;
  }
  return std::nullopt;
}

uint32_t TerminalBuffer::internLink(const std::string& target) {
  if (target.empty()) return 0;
  const auto [it, added] = linkIds_.try_emplace(target, static_cast<uint32_t>(links_.size()));
  if (added) links_.push_back(target);
  return it->second;
}

const std::string& TerminalBuffer::linkTarget(uint32_t id) const {
  return id < links_.size() ? links_[id] : links_[0];
}

}  // namespace corvane
