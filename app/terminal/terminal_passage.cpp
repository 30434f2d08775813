#include "app/terminal/terminal_passage.h"

#include <algorithm>
#include <cstdint>

namespace corvane {
namespace {

bool passageSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string passageTrimEnd(std::string s) {
  while (!s.empty() && passageSpace(s.back())) s.pop_back();
  return s;
}

}  // namespace

TerminalPassage::TerminalPassage(const TerminalEmulator& terminal, size_t row, std::optional<size_t> lastRow)
    : terminal_(terminal), buffer_(&terminal.buffer()) {
  const size_t last = buffer_->lineCount() - 1;
  const size_t first = std::min(row, last);
  const size_t end = std::clamp(lastRow.value_or(first), first, last);
  anchor_ = buffer_->anchorAt(first, 0);
  end_ = buffer_->anchorAt(end, 0);
  lastRows_ = int(end - first) + 1;
  if (lastRows_ <= kMaxRows) {
    remember();
  } else {
    error_ = kTooLong;
  }
}

std::optional<size_t> TerminalPassage::rowOf(const TerminalAnchor& a) const {
  if (&terminal_.buffer() != buffer_) return std::nullopt;
  return buffer_->lineOf(a);
}

std::optional<std::pair<size_t, size_t>> TerminalPassage::range() const {
  auto a = rowOf(anchor_);
  auto e = rowOf(end_);
  if (!a || !e) return std::nullopt;
  return std::pair{std::min(*a, *e), std::max(*a, *e)};
}

int TerminalPassage::rows() const {
  if (pinnedRows_) return *pinnedRows_;
  if (auto r = range()) return int(r->second - r->first) + 1;
  return lastRows_;
}

std::string TerminalPassage::rangeText() const {
  auto r = range();
  if (!r) return {};
  return passageTrimEnd(buffer_->textOfRange(r->first, 0, r->second, buffer_->cols()));
}

void TerminalPassage::remember() {
  if (auto r = range()) lastRows_ = int(r->second - r->first) + 1;
  text_ = rangeText();
  if (text_.size() > kMaxBytes) error_ = kTooLong;
}

bool TerminalPassage::canHighlight() const {
  if (disposed_) return false;
  auto r = range();
  return r && r->second - r->first < size_t(kMaxRows) && rangeText() == text_;
}

bool TerminalPassage::validate() {
  if (disposed_ || error_) return false;
  if (pinned_ || canHighlight()) return true;
  error_ = kChanged;
  return false;
}

std::optional<std::string> TerminalPassage::pin() {
  if (!validate()) return std::nullopt;
  if (std::all_of(text_.begin(), text_.end(), passageSpace)) {
    error_ = kBlank;
    return std::nullopt;
  }
  pinnedRows_ = rows();
  pinned_ = true;
  return text_;
}

bool TerminalPassage::setExtending(bool on) {
  if (!validate() || pinned_) return false;
  if (!on) anchor_ = end_;
  extending_ = on;
  remember();
  return !error_;
}

bool TerminalPassage::step(int delta) {
  if (!validate() || pinned_ || delta == 0) return false;
  delta = std::clamp(delta, -kMaxStep, kMaxStep);
  const auto anchorRow = int64_t(*rowOf(anchor_));
  const auto endRow = int64_t(*rowOf(end_));
  const int64_t last = int64_t(buffer_->lineCount()) - 1;
  int64_t low = 0, high = last;
  if (extending_) {
    low = std::max<int64_t>(0, anchorRow - (kMaxRows - 1));
    high = std::min<int64_t>(last, anchorRow + (kMaxRows - 1));
  }
  const int64_t next = std::clamp(endRow + delta, low, high);
  end_ = buffer_->anchorAt(size_t(next), 0);
  if (!extending_) anchor_ = end_;
  remember();
  return !error_;
}

std::string passageExcerpt(std::string_view text) {
  std::string out;
  bool gap = false;
  size_t points = 0;
  for (size_t i = 0; i < text.size();) {
    if (passageSpace(text[i])) {
      gap = true;
      ++i;
      continue;
    }
    if (gap && !out.empty()) {
      if (points == 120) break;
      out.push_back(' ');
      ++points;
    }
    gap = false;
    if (points == 120) break;
    size_t n = 1;
    while (i + n < text.size() && (uint8_t(text[i + n]) & 0xC0) == 0x80) ++n;
    out.append(text.substr(i, n));
    ++points;
    i += n;
  }
  return out;
}

}  // namespace corvane
