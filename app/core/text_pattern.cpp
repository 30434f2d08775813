#include "app/core/text_pattern.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <stdexcept>
#include <string>

namespace corvane {

std::optional<std::string_view> TextMatch::group(std::size_t index) const {
  if (index >= spans_.size() || spans_[index].first < 0) return std::nullopt;
  auto [begin, end] = spans_[index];
  return text_.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

TextPattern::TextPattern(std::string_view pattern, int32_t timeLimit) : timeLimit_(timeLimit) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
  pattern_.reset(icu::RegexPattern::compile(source, 0, where, status));
  if (U_FAILURE(status) || !pattern_) {
    throw std::invalid_argument("bad pattern at offset " + std::to_string(where.offset) + ": " +
                                std::string(pattern));
  }
}

TextPattern::~TextPattern() = default;

std::optional<TextMatch> TextPattern::run(std::string_view text, bool whole) const {
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  std::optional<TextMatch> result;
  {
    std::unique_ptr<icu::RegexMatcher> matcher(U_SUCCESS(status) ? pattern_->matcher(status) : nullptr);
    if (matcher && U_SUCCESS(status)) {
      matcher->reset(&ut);
      if (timeLimit_ > 0) matcher->setTimeLimit(timeLimit_, status);
      bool found = U_SUCCESS(status) && (whole ? matcher->matches(status) : matcher->find(status));
      if (found && U_SUCCESS(status)) {
        std::vector<std::pair<int64_t, int64_t>> spans;
        int32_t groups = matcher->groupCount();
        for (int32_t g = 0; g <= groups; ++g) {
          int64_t begin = matcher->start64(g, status);
          int64_t end = matcher->end64(g, status);
          spans.emplace_back(begin, begin < 0 ? -1 : end);
        }
        if (U_SUCCESS(status)) result.emplace(text, std::move(spans));
      }
    }
  }
  utext_close(&ut);
  return result;
}

std::string TextPattern::replaceAll(std::string_view text, std::string_view replacement) const {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString input =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString with =
      icu::UnicodeString::fromUTF8(icu::StringPiece(replacement.data(), static_cast<int32_t>(replacement.size())));
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (!matcher || U_FAILURE(status)) return std::string(text);
  if (timeLimit_ > 0) matcher->setTimeLimit(timeLimit_, status);
  icu::UnicodeString replaced = matcher->replaceAll(with, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  replaced.toUTF8String(out);
  return out;
}

}  // namespace corvane
