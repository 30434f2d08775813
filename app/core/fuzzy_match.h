// Finding a typed query in a longer text the way a quick switcher does: as
// a word, as letters in order, or as letters in order that begin at a word
// start. Spreads (last matched index minus first; smaller is better) and
// reported ranges count UTF-16 code units. Comparisons are exact: callers
// fold case first.
//
//   auto spread = wordSubsequenceSpread(u"open build log", u"obl");
//   subsequenceSpread(text, query, {.onMatch = [&](int start, int end) { highlight(start, end); }});
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace corvane {

using MatchRange = std::function<void(int start, int end)>;

// True at index 0 and after anything that is not a letter or a number
// (no-break space, middle dot, general punctuation and surrogates count as
// breaks).
bool startsWord(std::u16string_view text, int index);
// The first occurrence of `query` at or after `start` that begins a word,
// or -1; an empty query gives `start` clamped to the text.
int wordStartIndexOf(std::u16string_view text, std::u16string_view query, int start = 0);

struct SubsequenceOptions {
  int from = 0;
  MatchRange onMatch = nullptr;
};
// The query's letters in order, each after the previous one; none when a
// letter is missing, 0 for an empty query.
std::optional<int> subsequenceSpread(std::u16string_view text, std::u16string_view query,
                                     const SubsequenceOptions& options = {});
// The tightest such match that begins at a word start, its letters no more
// than twice the query's length after it; one- and two-letter queries match
// word initials instead.
std::optional<int> wordSubsequenceSpread(std::u16string_view text, std::u16string_view query,
                                         const MatchRange& onMatch = nullptr);

}  // namespace corvane
