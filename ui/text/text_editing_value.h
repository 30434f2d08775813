// The state of an edited text: its text, the selection and the range the
// input method is composing. Offsets count UTF-16 code units; the caret
// moves by grapheme cluster (and by word with the word keys) and never
// lands inside a surrogate pair or a cluster.
//
//   TextEditingValue v{"héllo", TextSelection::collapsed(5)};
//   v = v.deleteBackward();            // "héll"
//   v = v.moveCaret(-1, {.word = true, .extend = true});
#pragma once

#include <optional>
#include <string>

namespace corvane::ui {

struct TextRange {
  int start = -1, end = -1;
  bool isValid() const { return start >= 0 && end >= start; }
  bool isCollapsed() const { return start == end; }
  bool operator==(const TextRange&) const = default;
};

struct TextSelection {
  int baseOffset = -1, extentOffset = -1;
  static TextSelection collapsed(int offset) { return {offset, offset}; }
  int start() const { return std::min(baseOffset, extentOffset); }
  int end() const { return std::max(baseOffset, extentOffset); }
  bool isValid() const { return baseOffset >= 0 && extentOffset >= 0; }
  bool isCollapsed() const { return baseOffset == extentOffset; }
  bool operator==(const TextSelection&) const = default;
};

struct CaretMove {
  bool word = false;    // to the next word edge
  bool line = false;    // to the start or end of the text (Home/End)
  bool extend = false;  // keep the base, move the extent (Shift)
};

struct TextEditingValue {
  std::string text{};  // UTF-8
  TextSelection selection{};
  TextRange composing{};

  // Length in UTF-16 code units.
  int length() const;
  // Selection and composing clamped into the text and off half pairs.
  TextEditingValue normalized() const;
  // Replaces the selection (or inserts at the caret) with `s`.
  TextEditingValue replaceSelection(const std::string& s) const;
  // Deletes the selection, else the cluster (or word) before or after the caret.
  TextEditingValue deleteBackward(bool word = false) const;
  TextEditingValue deleteForward(bool word = false) const;
  // direction -1: left/back, +1: right/forward.
  TextEditingValue moveCaret(int direction, CaretMove how = {}) const;
  TextEditingValue selectAll() const;
  std::string selectedText() const;
  bool operator==(const TextEditingValue&) const = default;
};

// UTF-16 offsets of the grapheme cluster and word edges around `offset`.
int nextGraphemeBoundary(const std::string& text, int offset);
int previousGraphemeBoundary(const std::string& text, int offset);
int nextWordBoundary(const std::string& text, int offset);
int previousWordBoundary(const std::string& text, int offset);
// The word, or the run of spaces or punctuation, that holds the unit at
// `offset` (at the end: the last one); empty for an empty text.
TextRange wordAt(const std::string& text, int offset);
// Number of grapheme clusters.
int graphemeCount(const std::string& text);

}  // namespace corvane::ui
