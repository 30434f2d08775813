// The emulator's screen model: rows of cells with scrollback, row identity,
// soft-wrap flags and write counters, and anchors that follow their row.
//
//   TerminalBuffer buf(80, 24, 10000);
//   buf.putCell(0, 0, TerminalCell{.codePoint = 'a', .width = 1});
//   TerminalAnchor a = buf.anchorAt(buf.lineCount() - 1, 0);
//   std::optional<size_t> line = buf.lineOf(a);      // none once the row left
//
// Lines are counted from the oldest kept scrollback line; the screen is the
// last `rows()` lines. Full-screen scrolls of a buffer with scrollback keep
// every row where it is and append new rows at the bottom, so a row keeps
// its line until it drops off the top of the scrollback.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

enum class TerminalColorKind : uint8_t { defaultColor, palette, rgb };

// Four bytes, so a cell stays small: the scrollback holds up to 10,000
// rows of them and output writes them one after another.
struct TerminalColor {
  TerminalColorKind kind : 8 = TerminalColorKind::defaultColor;
  uint32_t value : 24 = 0;  // palette index, or 0xRRGGBB
  bool operator==(const TerminalColor&) const = default;
};
static_assert(sizeof(TerminalColor) == 4);

// One cell. `codePoint` 0 is an empty cell; width 0 marks the second cell of
// a wide character; `link` indexes the buffer's OSC 8 targets (0 = none).
// Sixteen bytes: output writes cells one after another into storage the
// scrollback let go long ago, so their size is the path's memory traffic.
struct TerminalCell {
  char32_t codePoint : 21 = 0;  // up to U+10FFFF
  uint8_t width : 2 = 1;
  bool underline : 1 = false;
  bool bold : 1 = false;
  bool reverse : 1 = false;  // foreground and background swapped
  TerminalColor fg{};
  TerminalColor bg{};
  uint32_t link = 0;
  bool operator==(const TerminalCell&) const = default;
};
static_assert(sizeof(TerminalCell) == 16);

// A row holds cells up to its last written column; the rest are empty.
struct TerminalRow {
  uint64_t id = 0;
  std::vector<TerminalCell> cells{};
  // The row continues the one above it (the line was wrapped at the margin).
  bool wrapped = false;
  // Grows on every change of the row's cells.
  uint64_t writeCount = 0;
  // Combining marks after a cell's code point, by column.
  std::vector<std::pair<uint16_t, std::u32string>> marks{};

  const TerminalCell& cell(int col) const {
    static const TerminalCell kEmpty{};
    return col >= 0 && static_cast<size_t>(col) < cells.size() ? cells[static_cast<size_t>(col)] : kEmpty;
  }
};

struct TerminalAnchor {
  uint64_t rowId = 0;
  int col = 0;
};

class TerminalBuffer {
 public:
  TerminalBuffer(int cols, int rows, size_t maxScrollback);

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  size_t lineCount() const { return lines_.size(); }
  size_t screenTop() const { return lines_.size() - static_cast<size_t>(rows_); }
  const TerminalRow& line(size_t index) const { return lines_[index]; }
  TerminalRow& screenRow(int row) {
    // Glyphs come row by row, so the last row looked up is usually asked again.
    if (row != cachedRow_ || !cachedRowPtr_) {
      cachedRowPtr_ = &lines_[screenTop() + static_cast<size_t>(row)];
      cachedRow_ = row;
    }
    return *cachedRowPtr_;
  }
  const TerminalRow& screenRow(int row) const { return lines_[screenTop() + static_cast<size_t>(row)]; }

  // The row's text: empty cells as spaces, nothing for the second cell of a
  // wide character, trailing blanks dropped.
  std::string lineText(size_t index) const;
  // Text from (fromLine, fromCol) up to but excluding (toLine, toCol): a line
  // break before each row that does not continue the one above.
  std::string textOfRange(size_t fromLine, int fromCol, size_t toLine, int toCol) const;

  // Cell changes on the screen (row 0 is the screen's top).
  void putCell(int row, int col, const TerminalCell& cell);
  // putCell for the common case, inline: a one-cell glyph `codePoint` in
  // the attributes of `pen`, written on the row last written, over a cell
  // or just after the last one, with no marks and no growth of the row's
  // storage. False when that does not hold and putCell must do it.
  bool putGlyphInPlace(int row, int col, const TerminalCell& pen, char32_t codePoint) {
    if (row != cachedRow_ || !cachedRowPtr_ || col < 0 || col >= cols_) return false;
    TerminalRow& r = *cachedRowPtr_;
    const auto at = static_cast<size_t>(col);
    if (!r.marks.empty()) return false;
    // Made whole in registers and stored once: a narrow write read back
    // wide stalls.
    TerminalCell cell = pen;
    cell.codePoint = codePoint;
    cell.width = 1;
    if (at < r.cells.size()) {
      r.cells[at] = cell;
    } else if (at == r.cells.size() && at < r.cells.capacity()) {
      r.cells.push_back(cell);
    } else {
      return false;
    }
    ++r.writeCount;
    return true;
  }
  void addMark(int row, int col, std::u32string marks);
  void erase(int row, int colFrom, int colTo);
  void moveCells(int destRow, int destCol, int srcRow, int srcCol, int width);
  void setWrapped(int row, bool wrapped);
  // Moves the rows of [top, bottom) up by `n` (down for negative `n`); the
  // rows that leave are dropped and fresh blank rows fill the gap. A scroll of
  // the whole screen by a buffer with scrollback keeps the rows that leave.
  void scrollRows(int top, int bottom, int n);
  // New screen size; rows that no longer fit go to the scrollback when
  // `pushTop` of them leave at the top, the rest are dropped at the bottom.
  void resize(int cols, int rows, int pushTop);

  TerminalAnchor anchorAt(size_t line, int col) const;
  // The anchor's current line, or none when its row left the buffer. A
  // search from the newest row: rows carry no index of their own, so that
  // scrolling costs nothing per row.
  std::optional<size_t> lineOf(const TerminalAnchor& anchor) const;

  // OSC 8 targets, interned; 0 is none.
  uint32_t internLink(const std::string& target);
  const std::string& linkTarget(uint32_t id) const;

 private:
  TerminalRow freshRow();
  void recycle(TerminalRow&& row);
  void rowsMoved() { cachedRowPtr_ = nullptr; }
  void trimScrollback();

  int cols_;
  int rows_;
  size_t maxScrollback_;
  std::deque<TerminalRow> lines_;
  uint64_t nextId_ = 1;
  int cachedRow_ = -1;
  TerminalRow* cachedRowPtr_ = nullptr;  // reset whenever rows move
  std::vector<std::vector<TerminalCell>> spare_;  // cell storage of dropped rows
  std::vector<std::string> links_{std::string()};
  std::unordered_map<std::string, uint32_t> linkIds_;
};

}  // namespace corvane
