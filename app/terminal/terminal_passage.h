// A run of whole terminal rows that a voice device points at: it follows its
// rows while output scrolls them, and dies once their text changes or they
// leave the buffer.
//
//   TerminalPassage p(emulator, row);          // one row
//   p.setExtending(true); p.step(3);           // now four rows
//   if (auto text = p.pin()) hand(*text);      // frozen from here on
//   if (!p.validate()) show(*p.error());
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/terminal/terminal_buffer.h"
#include "app/terminal/terminal_emulator.h"

namespace corvane {

class TerminalPassage {
 public:
  static constexpr int kMaxRows = 16;
  static constexpr size_t kMaxBytes = 4096;
  static constexpr int kMaxStep = 8;
  static constexpr const char* kTooLong = "Choose a shorter passage.";
  static constexpr const char* kChanged = "That text changed. Choose it again.";
  static constexpr const char* kBlank = "Choose a line with text.";

  // A passage from `row` (clamped to the buffer) to `lastRow` (default the
  // same row; clamped between it and the last row) of the buffer shown now.
  TerminalPassage(const TerminalEmulator& terminal, size_t row, std::optional<size_t> lastRow = std::nullopt);

  const std::string& text() const { return text_; }
  const std::optional<std::string>& error() const { return error_; }
  bool extending() const { return extending_; }
  bool pinned() const { return pinned_; }
  int rows() const;
  // The upper and lower row now; none once a row left the buffer.
  std::optional<std::pair<size_t, size_t>> range() const;

  // The rows are still there with the same text (or the passage is pinned);
  // records the changed sentence otherwise.
  bool validate();
  // Still highlightable: the same buffer is shown, both rows are there, less
  // than 16 apart, with the same text.
  bool canHighlight() const;
  // Freezes the passage and gives its text; none when it is dead or blank.
  std::optional<std::string> pin();
  bool setExtending(bool on);
  // Moves the end row (and, unless extending, the whole passage) by
  // `delta`, at most 8 either way.
  bool step(int delta);
  void dispose() { disposed_ = true; }

 private:
  std::optional<size_t> rowOf(const TerminalAnchor& a) const;
  std::string rangeText() const;
  void remember();

  const TerminalEmulator& terminal_;
  const TerminalBuffer* buffer_;
  TerminalAnchor anchor_{};
  TerminalAnchor end_{};
  std::string text_;
  std::optional<std::string> error_;
  bool extending_ = false;
  bool pinned_ = false;
  bool disposed_ = false;
  std::optional<int> pinnedRows_;
  int lastRows_ = 1;
};

// The device's short form of a passage: whitespace runs as one space,
// trimmed, at most 120 code points.
std::string passageExcerpt(std::string_view text);

}  // namespace corvane
