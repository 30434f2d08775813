// A regular expression (ICU syntax) compiled once, shared freely between
// threads, and matched against UTF-8 text. A match that runs past its time
// limit or out of backtracking room counts as no match.
//
//   static const TextPattern kEngine("[a-zA-Z0-9._\\-]+");
//   if (auto m = kModel.match(text)) std::string_view family = *m->group(1);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace corvane {

// The groups of one match, as views into the matched text.
class TextMatch {
 public:
  TextMatch(std::string_view text, std::vector<std::pair<int64_t, int64_t>> spans)
      : text_(text), spans_(std::move(spans)) {}
  // Group 0 is the whole match; none for a group that took no part.
  std::optional<std::string_view> group(std::size_t index) const;
  // Byte offset of the group's start in the text; -1 when it took no part.
  int64_t start(std::size_t index) const { return index < spans_.size() ? spans_[index].first : -1; }

 private:
  std::string_view text_;
  std::vector<std::pair<int64_t, int64_t>> spans_;
};

class TextPattern {
 public:
  // Throws std::invalid_argument when `pattern` does not compile. Write
  // [0-9] rather than \d, which in ICU also matches other scripts' digits.
  // `timeLimit` is in ICU match-engine ticks (roughly milliseconds).
  explicit TextPattern(std::string_view pattern, int32_t timeLimit = kDefaultTimeLimit);
  ~TextPattern();
  TextPattern(const TextPattern&) = delete;
  TextPattern& operator=(const TextPattern&) = delete;

  // True when the whole text matches.
  bool matches(std::string_view text) const { return run(text, true).has_value(); }
  // The match of the whole text, or none.
  std::optional<TextMatch> match(std::string_view text) const { return run(text, true); }
  // The first match anywhere in the text, or none.
  std::optional<TextMatch> find(std::string_view text) const { return run(text, false); }
  // Every match replaced by `replacement`, where "$1" stands for a group;
  // the text unchanged when matching fails or runs past its time limit.
  std::string replaceAll(std::string_view text, std::string_view replacement) const;

  static constexpr int32_t kDefaultTimeLimit = 200;

 private:
  std::optional<TextMatch> run(std::string_view text, bool whole) const;

  std::unique_ptr<icu::RegexPattern> pattern_;
  int32_t timeLimit_;
};

}  // namespace corvane
