#include "app/terminal/terminal_search.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <chrono>

namespace corvane {

namespace {

constexpr auto kSlice = std::chrono::microseconds(1500);

void appendUnit(std::u16string& out, char32_t c) {
  if (c > 0xFFFF) {
    out.push_back(static_cast<char16_t>(U16_LEAD(c)));
    out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

bool isSecondHalf(const TerminalRow& row, int col) {
  return col > 0 && row.cell(col).codePoint == 0 && row.cell(col - 1).width == 2;
}

// The row's text for searching: one character per cell with a code point,
// a space per empty cell but the second half of a wide character, trailing
// empty cells left out. With `upTo`, only cells before that column.
std::u16string searchText(const TerminalRow& row, int upTo = 1 << 30) {
  std::u16string out;
  size_t kept = 0;
  const int end = std::min<int>(upTo, static_cast<int>(row.cells.size()));
  for (int col = 0; col < end; ++col) {
    const TerminalCell& c = row.cell(col);
    if (isSecondHalf(row, col)) continue;
    appendUnit(out, c.codePoint == 0 ? U' ' : c.codePoint);
    if (c.codePoint != 0) kept = out.size();
  }
  if (upTo >= static_cast<int>(row.cells.size())) out.resize(kept);
  return out;
}

// Simple case folding, code point by code point, keeping each one's length
// in code units so that offsets stay those of the row text.
std::u16string fold(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    UChar32 c;
    U16_NEXT(s.data(), i, s.size(), c);
    UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (U16_LENGTH(f) != U16_LENGTH(c)) f = c;
    appendUnit(out, static_cast<char32_t>(f));
  }
  return out;
}

// The column after the cell holding code unit `n` of the row text.
int cellAt(const TerminalRow& row, size_t n) {
  if (n < 1) return 0;
  size_t count = 0;
  int col = 0;
  for (int c = 0; c < static_cast<int>(row.cells.size()); ++c) {
    if (isSecondHalf(row, c)) continue;
    const TerminalCell& cell = row.cell(c);
    count += cell.codePoint > 0xFFFF ? 2 : 1;
    col = c + std::max<int>(cell.width, 1);
    if (count >= n) break;
  }
  return col;
}

}  // namespace

struct TerminalSearch::Line {
  uint64_t rowId = 0;
  uint64_t writeCount = 0;
  bool wrapped = false;
  std::u16string text;
};

struct TerminalSearch::Group {
  std::vector<std::shared_ptr<Line>> lines;
  std::u16string pattern;
  bool caseSensitive = false;
  std::u16string text;  // folded unless case-sensitive
  std::vector<uint32_t> checkpoints;
  int count = 0;
  std::vector<uint32_t> starts;

  // Start of the next match at or after `from`, or npos.
  size_t next(size_t from) const { return pattern.empty() ? std::u16string::npos : text.find(pattern, from); }
};

TerminalSearch::TerminalSearch(TerminalEmulator& terminal, std::optional<TerminalCellOffset> start)
    : terminal_(terminal), anchorOffset_(start) {}

TerminalSearch::~TerminalSearch() {
  if (!disposed_) dispose();
}

void TerminalSearch::listenToTerminal() {
  const bool want = enabled_ && !query_.empty() && !disposed_;
  if (!want) {
    terminalSubscription_.cancel();
    listening_ = false;
    return;
  }
  if (listening_) return;
  listening_ = true;
  terminalSubscription_ = listen(terminal_.changes(), [this] {
    request();
    notifyListeners();
  });
}

void TerminalSearch::setQuery(std::string query, bool caseSensitive) {
  if (disposed_ || (query == query_ && caseSensitive == caseSensitive_)) return;
  query_ = std::move(query);
  caseSensitive_ = caseSensitive;
  ++generation_;
  pendingSteps_ = 0;
  groups_.clear();
  matchCount_ = 0;
  currentIndex_ = -1;
  currentGroup_.reset();
  std::u16string q;
  for (size_t i = 0; i < query_.size();) {
    // UTF-8 to UTF-16, code point by code point.
    const auto b = static_cast<unsigned char>(query_[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
    for (size_t k = 1; k < n && i + k < query_.size(); ++k) c = c << 6 | (static_cast<unsigned char>(query_[i + k]) & 0x3F);
    appendUnit(q, c);
    i += n;
  }
  pattern_ = caseSensitive_ ? q : fold(q);
  listenToTerminal();
  if (query_.empty()) {
    releaseIndex();
  } else {
    request();
  }
  notifyListeners();
}

void TerminalSearch::setEnabled(bool enabled) {
  if (disposed_ || enabled == enabled_) return;
  enabled_ = enabled;
  ++generation_;
  listenToTerminal();
  if (enabled_) {
    request();
  } else {
    releaseIndex();
  }
}

void TerminalSearch::request() {
  if (disposed_ || !enabled_ || query_.empty()) return;
  pending_ = true;
  if (!settled_) settled_.emplace();
  if (!scanning_ && !requestTimer_.isActive()) {
    requestTimer_ = startTimer(Duration::zero(), [this] { scan().ignore(); });
  }
}

Future<void> TerminalSearch::settled() {
  if (!settled_) return readyVoid();
  return settled_->future();
}

void TerminalSearch::settle() {
  if (settled_) {
    settled_->complete();
    settled_.reset();
  }
}

Future<void> TerminalSearch::scan() {
  requestTimer_.cancel();
  if (disposed_ || !enabled_ || query_.empty()) co_return;
  scanning_ = true;
  pending_ = false;
  const uint64_t generation = generation_;
  const TerminalBuffer& buffer = activeBuffer();
  const bool sensitive = caseSensitive_;
  const std::u16string pattern = pattern_;

  // Capture every row now (unchanged rows come from the cache); matching,
  // the costly part, runs in slices.
  std::unordered_map<uint64_t, std::shared_ptr<Line>> lines;
  std::vector<std::vector<std::shared_ptr<Line>>> logical;
  for (size_t i = 0; i < buffer.lineCount(); ++i) {
    const TerminalRow& row = buffer.line(i);
    std::shared_ptr<Line> line;
    if (auto it = lineCache_.find(row.id);
        it != lineCache_.end() && it->second->writeCount == row.writeCount && it->second->wrapped == row.wrapped) {
      line = it->second;
    } else {
      line = std::make_shared<Line>(Line{row.id, row.writeCount, row.wrapped, searchText(row)});
    }
    lines[row.id] = line;
    if (logical.empty() || !row.wrapped) logical.emplace_back();
    logical.back().push_back(std::move(line));
  }

  std::unordered_map<uint64_t, std::shared_ptr<Group>> groupMap;
  std::vector<std::shared_ptr<Group>> found;
  auto stopwatch = std::chrono::steady_clock::now();
  auto stillCurrent = [&] { return !disposed_ && enabled_ && generation_ == generation; };
  for (std::vector<std::shared_ptr<Line>>& rows : logical) {
    const uint64_t firstId = rows.front()->rowId;
    std::shared_ptr<Group> group;
    if (auto it = groupCache_.find(firstId); it != groupCache_.end() && it->second->pattern == pattern &&
                                             it->second->caseSensitive == sensitive && it->second->lines == rows) {
      group = it->second;
    } else {
      group = std::make_shared<Group>();
      group->lines = rows;
      group->pattern = pattern;
      group->caseSensitive = sensitive;
      std::u16string text;
      for (const auto& l : rows) {
        group->starts.push_back(static_cast<uint32_t>(text.size()));
        text += l->text;
      }
      group->text = sensitive ? std::move(text) : fold(text);
      for (size_t at = group->next(0); at != std::u16string::npos; at = group->next(at + pattern.size())) {
        if (group->count % kCheckpointEvery == 0) group->checkpoints.push_back(static_cast<uint32_t>(at));
        ++group->count;
      }
    }
    groupMap[firstId] = group;
    if (group->count > 0) found.push_back(group);
    if (std::chrono::steady_clock::now() - stopwatch >= kSlice) {
      // Let input, painting and output run, then go on if nothing replaced us.
      Completer<void> pause;
      Timer t = startTimer(Duration::zero(), [pause]() mutable { pause.complete(); });
      Future<void> paused = pause.future();
      co_await guard(std::move(paused));
      if (!stillCurrent() || &activeBuffer() != &buffer) {
        endScan();
        co_return;
      }
      stopwatch = std::chrono::steady_clock::now();
    }
  }
  if (!stillCurrent() || &activeBuffer() != &buffer) {
    endScan();
    co_return;
  }
  commit(std::move(found), std::move(lines), std::move(groupMap));
}

void TerminalSearch::endScan() {
  scanning_ = false;
  if (disposed_) return;
  if (pending_ && enabled_ && !query_.empty()) {
    request();
  } else {
    settle();
  }
  notifyListeners();
}

void TerminalSearch::commit(std::vector<std::shared_ptr<Group>> groups,
                            std::unordered_map<uint64_t, std::shared_ptr<Line>> lines,
                            std::unordered_map<uint64_t, std::shared_ptr<Group>> groupCache) {
  lineCache_ = std::move(lines);
  groupCache_ = std::move(groupCache);
  indexBuffer_ = &activeBuffer();
  indexGeneration_ = static_cast<int64_t>(generation_);
  groups_.clear();
  matchCount_ = 0;
  for (auto& g : groups) {
    if (!valid(*g)) continue;
    matchCount_ += g->count;
    groups_.push_back(std::move(g));
  }
  std::optional<TerminalCellOffset> keep = anchorOffset_;
  if (anchor_) {
    if (std::optional<size_t> line = activeBuffer().lineOf(*anchor_)) keep = TerminalCellOffset{anchor_->col, *line};
  }
  int chosen = 0;
  if (keep) {
    int before = 0;
    bool hit = false;
    for (const auto& g : groups_) {
      const std::optional<size_t> last = activeBuffer().lineOf(TerminalAnchor{g->lines.back()->rowId, 0});
      if (last && *last < keep->y) {
        before += g->count;
        continue;
      }
      const int at = indexAtOrAfter(*g, *keep);
      if (at < g->count) {
        chosen = before + at;
        hit = true;
        break;
      }
      before += g->count;
    }
    if (!hit) chosen = 0;
  }
  const int index = matchCount_ > 0 ? ((chosen + pendingSteps_) % matchCount_ + matchCount_) % matchCount_ : -1;
  select(index);
  pendingSteps_ = 0;
  scanning_ = false;
  if (pending_) {
    request();
  } else {
    settle();
  }
  notifyListeners();
}

void TerminalSearch::releaseIndex() {
  requestTimer_.cancel();
  pending_ = false;
  lineCache_.clear();
  groupCache_.clear();
  groups_.clear();
  matchCount_ = 0;
  currentIndex_ = -1;
  currentGroup_.reset();
  indexBuffer_ = nullptr;
  if (!scanning_) settle();
}

bool TerminalSearch::valid(const Group& g) const {
  std::optional<size_t> previous;
  for (const auto& l : g.lines) {
    const std::optional<size_t> at = activeBuffer().lineOf(TerminalAnchor{l->rowId, 0});
    if (!at) return false;
    const TerminalRow& row = activeBuffer().line(*at);
    if (row.writeCount != l->writeCount || row.wrapped != l->wrapped) return false;
    if (previous && *at != *previous + 1) return false;
    previous = at;
  }
  return true;
}

std::optional<std::pair<std::shared_ptr<TerminalSearch::Group>, int>> TerminalSearch::locate(int index) const {
  for (const auto& g : groups_) {
    if (index < g->count) return std::make_pair(g, index);
    index -= g->count;
  }
  return std::nullopt;
}

void TerminalSearch::select(int index) {
  currentIndex_ = index;
  currentGroup_.reset();
  if (index < 0) return;
  const auto located = locate(index);
  if (!located) return;
  currentGroup_ = located->first;
  currentInGroup_ = located->second;
  if (const std::optional<TerminalMatchRange> r = rangeAt(*currentGroup_, currentInGroup_)) {
    anchor_ = activeBuffer().anchorAt(r->begin.y, r->begin.x);
    anchorOffset_ = r->begin;
  }
}

std::optional<TerminalMatchRange> TerminalSearch::rangeAt(const Group& g, int k) const {
  if (k < 0 || k >= g.count) return std::nullopt;
  size_t at = g.checkpoints[static_cast<size_t>(k / kCheckpointEvery)];
  for (int skip = k % kCheckpointEvery; skip > 0; --skip) at = g.next(at + g.pattern.size());
  const size_t end = at + g.pattern.size();
  // The row holding an offset: the last whose start is below it, or at it on
  // the begin side.
  auto rowOf = [&](size_t offset, bool beginSide) {
    size_t lo = 0, hi = g.starts.size() - 1;
    while (lo < hi) {
      const size_t mid = (lo + hi + 1) / 2;
      if (g.starts[mid] < offset || (beginSide && g.starts[mid] == offset)) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    return lo;
  };
  auto cell = [&](size_t offset, bool beginSide) -> std::optional<TerminalCellOffset> {
    const size_t r = rowOf(offset, beginSide);
    const std::optional<size_t> line = activeBuffer().lineOf(TerminalAnchor{g.lines[r]->rowId, 0});
    if (!line) return std::nullopt;
    return TerminalCellOffset{cellAt(activeBuffer().line(*line), offset - g.starts[r]), *line};
  };
  const std::optional<TerminalCellOffset> begin = cell(at, true);
  const std::optional<TerminalCellOffset> finish = cell(end, false);
  if (!begin || !finish) return std::nullopt;
  return TerminalMatchRange{*begin, *finish};
}

int TerminalSearch::indexAtOrAfter(const Group& g, TerminalCellOffset pos) const {
  std::optional<size_t> row;
  size_t target = 0;
  for (size_t i = 0; i < g.lines.size(); ++i) {
    const std::optional<size_t> line = activeBuffer().lineOf(TerminalAnchor{g.lines[i]->rowId, 0});
    if (line && *line >= pos.y) {
      row = i;
      target = g.starts[i] + (*line == pos.y ? searchText(activeBuffer().line(*line), pos.x).size() : 0);
      break;
    }
  }
  if (!row) return g.count;
  const auto cp = std::upper_bound(g.checkpoints.begin(), g.checkpoints.end(), static_cast<uint32_t>(target));
  const size_t first = cp == g.checkpoints.begin() ? 0 : static_cast<size_t>(cp - g.checkpoints.begin()) - 1;
  int number = static_cast<int>(first) * kCheckpointEvery;
  for (size_t at = g.checkpoints[first]; at != std::u16string::npos && number < g.count;
       at = g.next(at + g.pattern.size()), ++number) {
    if (at >= target) return number;
  }
  return g.count;
}

std::optional<TerminalMatchRange> TerminalSearch::match() const {
  if (!indexBuffer_ || indexBuffer_ != &activeBuffer() || !currentGroup_ || !valid(*currentGroup_)) {
    return std::nullopt;
  }
  return rangeAt(*currentGroup_, currentInGroup_);
}

bool TerminalSearch::hasSnapshot() const {
  return indexGeneration_ == static_cast<int64_t>(generation_) && indexBuffer_ == &activeBuffer();
}

void TerminalSearch::step(int delta) {
  if (query_.empty() || !enabled_ || disposed_) return;
  if (busy() && !hasSnapshot()) {
    pendingSteps_ += delta;
    return;
  }
  if (matchCount_ == 0) return;
  const int target = ((currentIndex_ + delta) % matchCount_ + matchCount_) % matchCount_;
  const auto located = locate(target);
  if (located && valid(*located->first)) {
    select(target);
    notifyListeners();
  } else {
    pendingSteps_ += delta;
    request();
  }
}

void TerminalSearch::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++generation_;
  terminalSubscription_.cancel();
  releaseIndex();
  anchor_.reset();
  settle();
  Controller::dispose();
}

}  // namespace corvane
