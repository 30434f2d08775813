#include "ui/text/text_editing_value.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace corvane::ui {
namespace {

icu::UnicodeString u16(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

std::string u8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::unique_ptr<icu::BreakIterator> breaker(const icu::UnicodeString& text, bool word) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(word ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status)
                                              : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return nullptr;
  it->setText(text);
  return it;
}

int following(const std::string& s, int offset, bool word) {
  icu::UnicodeString t = u16(s);
  auto it = breaker(t, word);
  if (!it || offset >= t.length()) return t.length();
  int32_t r = it->following(std::max(0, offset));
  if (word) {
    // Skip over spaces and punctuation to the end of the next word.
    while (r != icu::BreakIterator::DONE && it->getRuleStatus() == UBRK_WORD_NONE) r = it->next();
  }
  return r == icu::BreakIterator::DONE ? t.length() : r;
}

int preceding(const std::string& s, int offset, bool word) {
  icu::UnicodeString t = u16(s);
  auto it = breaker(t, word);
  if (!it || offset <= 0) return 0;
  int32_t r = it->preceding(std::min(offset, t.length()));
  if (word) {
    while (r != icu::BreakIterator::DONE && r > 0) {
      // r starts a word when the segment after it is a word.
      it->following(r);
      bool isWord = it->getRuleStatus() != UBRK_WORD_NONE;
      if (isWord) break;
      r = it->preceding(r);
    }
  }
  return r == icu::BreakIterator::DONE ? 0 : r;
}

// Moves `offset` off the low half of a surrogate pair.
int snap(const icu::UnicodeString& t, int offset) {
  offset = std::clamp(offset, 0, t.length());
  if (offset > 0 && offset < t.length() && U16_IS_TRAIL(t.charAt(offset)) && U16_IS_LEAD(t.charAt(offset - 1))) --offset;
  return offset;
}

TextEditingValue replaceRange(const TextEditingValue& v, int start, int end, const std::string& with) {
  icu::UnicodeString t = u16(v.text);
  icu::UnicodeString w = u16(with);
  t.replace(start, end - start, w);
  return {u8(t), TextSelection::collapsed(start + w.length()), {}};
}

}  // namespace

int nextGraphemeBoundary(const std::string& text, int offset) { return following(text, offset, false); }
int previousGraphemeBoundary(const std::string& text, int offset) { return preceding(text, offset, false); }
int nextWordBoundary(const std::string& text, int offset) { return following(text, offset, true); }
int previousWordBoundary(const std::string& text, int offset) { return preceding(text, offset, true); }

TextRange wordAt(const std::string& text, int offset) {
  icu::UnicodeString t = u16(text);
  if (t.length() == 0) return {0, 0};
  offset = std::clamp(offset, 0, t.length() - 1);
  auto it = breaker(t, true);
  if (!it) return {offset, offset};
  int32_t end = it->following(offset);
  if (end == icu::BreakIterator::DONE) end = t.length();
  int32_t start = it->preceding(end);
  return {start == icu::BreakIterator::DONE ? 0 : start, end};
}

int graphemeCount(const std::string& text) {
  icu::UnicodeString t = u16(text);
  auto it = breaker(t, false);
  if (!it) return t.countChar32();
  int n = 0;
  for (int32_t p = it->first(); (p = it->next()) != icu::BreakIterator::DONE;) ++n;
  return n;
}

int TextEditingValue::length() const { return u16(text).length(); }

TextEditingValue TextEditingValue::normalized() const {
  icu::UnicodeString t = u16(text);
  TextEditingValue v = *this;
  if (v.selection.isValid()) v.selection = {snap(t, selection.baseOffset), snap(t, selection.extentOffset)};
  if (v.composing.isValid()) {
    v.composing = {snap(t, composing.start), snap(t, composing.end)};
    if (v.composing.isCollapsed()) v.composing = {};
  }
  return v;
}

TextEditingValue TextEditingValue::replaceSelection(const std::string& s) const {
  TextEditingValue v = normalized();
  int len = v.length();
  int start = v.selection.isValid() ? v.selection.start() : len;
  int end = v.selection.isValid() ? v.selection.end() : len;
  return replaceRange(v, start, end, s);
}

TextEditingValue TextEditingValue::deleteBackward(bool word) const {
  TextEditingValue v = normalized();
  if (!v.selection.isValid()) return v;
  if (!v.selection.isCollapsed()) return replaceRange(v, v.selection.start(), v.selection.end(), "");
  int caret = v.selection.extentOffset;
  int from = word ? previousWordBoundary(v.text, caret) : previousGraphemeBoundary(v.text, caret);
  return from == caret ? v : replaceRange(v, from, caret, "");
}

TextEditingValue TextEditingValue::deleteForward(bool word) const {
  TextEditingValue v = normalized();
  if (!v.selection.isValid()) return v;
  if (!v.selection.isCollapsed()) return replaceRange(v, v.selection.start(), v.selection.end(), "");
  int caret = v.selection.extentOffset;
  int to = word ? nextWordBoundary(v.text, caret) : nextGraphemeBoundary(v.text, caret);
  return to == caret ? v : replaceRange(v, caret, to, "");
}

TextEditingValue TextEditingValue::moveCaret(int direction, CaretMove how) const {
  TextEditingValue v = normalized();
  int len = v.length();
  if (!v.selection.isValid()) v.selection = TextSelection::collapsed(len);
  int extent = v.selection.extentOffset;
  if (!how.extend && !v.selection.isCollapsed() && !how.word && !how.line) {
    // A plain move collapses the selection to its edge on that side.
    int edge = direction < 0 ? v.selection.start() : v.selection.end();
    v.selection = TextSelection::collapsed(edge);
    return v;
  }
  int to;
  if (how.line) to = direction < 0 ? 0 : len;
  else if (how.word) to = direction < 0 ? previousWordBoundary(v.text, extent) : nextWordBoundary(v.text, extent);
  else to = direction < 0 ? previousGraphemeBoundary(v.text, extent) : nextGraphemeBoundary(v.text, extent);
  v.selection = how.extend ? TextSelection{v.selection.baseOffset, to} : TextSelection::collapsed(to);
  return v;
}

TextEditingValue TextEditingValue::selectAll() const {
  TextEditingValue v = *this;
  v.selection = {0, length()};
  return v;
}

std::string TextEditingValue::selectedText() const {
  TextEditingValue v = normalized();
  if (!v.selection.isValid()) return {};
  icu::UnicodeString t = u16(v.text);
  return u8(t.tempSubStringBetween(v.selection.start(), v.selection.end()));
}

}  // namespace corvane::ui
