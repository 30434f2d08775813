#include "app/core/fuzzy_match.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

namespace {

bool isLetterOrNumber(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0; }

// The query's code points, each as its code units; the last split is kept.
const std::vector<std::u16string>& lettersOf(std::u16string_view query) {
  thread_local std::u16string lastQuery;
  thread_local std::vector<std::u16string> letters;
  thread_local bool primed = false;
  if (primed && lastQuery == query) return letters;
  letters.clear();
  for (std::size_t i = 0; i < query.size();) {
    const std::size_t len = U16_IS_LEAD(query[i]) && i + 1 < query.size() && U16_IS_TRAIL(query[i + 1]) ? 2 : 1;
    letters.emplace_back(query.substr(i, len));
    i += len;
  }
  lastQuery = std::u16string(query);
  primed = true;
  return letters;
}

int findFrom(std::u16string_view text, std::u16string_view what, int from) {
  if (from < 0) from = 0;
  if (static_cast<std::size_t>(from) > text.size()) return -1;
  const auto at = text.find(what, static_cast<std::size_t>(from));
  return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

std::optional<int> initials(std::u16string_view text, const std::vector<std::u16string>& letters,
                            const MatchRange& onMatch) {
  std::vector<std::pair<int, int>> ranges;
  int from = 0;
  for (const auto& letter : letters) {
    int at = findFrom(text, letter, from);
    while (at >= 0 && !startsWord(text, at)) at = findFrom(text, letter, at + 1);
    if (at < 0) return std::nullopt;
    ranges.emplace_back(at, at + static_cast<int>(letter.size()));
    from = at + 1;
  }
  if (onMatch)
    for (auto [s, e] : ranges) onMatch(s, e);
  return ranges.back().first - ranges.front().first;
}

}  // namespace

bool startsWord(std::u16string_view text, int index) {
  if (index <= 0) return true;
  const char16_t c = text[static_cast<std::size_t>(index) - 1];
  if (c < 128) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return !alnum;
  }
  if (c == 0x00A0 || c == 0x00B7 || (c >= 0x2000 && c <= 0x206F) || (c >= 0xD800 && c <= 0xDFFF)) return true;
  return !isLetterOrNumber(c);
}

int wordStartIndexOf(std::u16string_view text, std::u16string_view query, int start) {
  const int length = static_cast<int>(text.size());
  if (query.empty()) return std::clamp(start, 0, length);
  for (int at = findFrom(text, query, start); at >= 0; at = findFrom(text, query, at + 1)) {
    if (startsWord(text, at)) return at;
  }
  return -1;
}

std::optional<int> subsequenceSpread(std::u16string_view text, std::u16string_view query,
                                     const SubsequenceOptions& options) {
  if (query.empty()) return 0;
  const auto& letters = lettersOf(query);
  std::vector<std::pair<int, int>> ranges;
  int from = options.from;
  for (const auto& letter : letters) {
    const int at = findFrom(text, letter, from);
    if (at < 0) return std::nullopt;
    ranges.emplace_back(at, at + static_cast<int>(letter.size()));
    from = at + 1;
  }
  if (options.onMatch)
    for (auto [s, e] : ranges) options.onMatch(s, e);
  return ranges.back().first - ranges.front().first;
}

std::optional<int> wordSubsequenceSpread(std::u16string_view text, std::u16string_view query,
                                         const MatchRange& onMatch) {
  if (query.empty()) return 0;
  const std::vector<std::u16string> letters = lettersOf(query);
  if (letters.size() < 3) return initials(text, letters, onMatch);
  const int reach = 2 * static_cast<int>(query.size());
  const int contiguous = static_cast<int>(query.size()) - 1;
  std::optional<int> bestStart;
  std::optional<int> bestSpread;
  for (int p = findFrom(text, letters[0], 0); p >= 0;
       p = findFrom(text, letters[0], p + static_cast<int>(letters[0].size()))) {
    if (!startsWord(text, p)) continue;
    int previous = p;
    bool complete = true;
    bool exhausted = false;
    for (std::size_t i = 1; i < letters.size(); ++i) {
      const int at = findFrom(text, letters[i], previous + 1);
      if (at < 0) {
        exhausted = true;
        break;
      }
      if (at - p > reach) {
        complete = false;
        break;
      }
      previous = at;
    }
    if (exhausted) break;
    if (!complete) continue;
    const int spread = previous - p;
    if (!bestSpread || spread < *bestSpread) {
      bestSpread = spread;
      bestStart = p;
    }
    if (spread == contiguous) break;
  }
  if (bestStart && onMatch) subsequenceSpread(text, query, {.from = *bestStart, .onMatch = onMatch});
  return bestSpread;
}

}  // namespace corvane
