// Text measures and clean-ups on UTF-8 text, in the three units the
// application counts in: UTF-16 code units (most limits and offsets), code
// points and grapheme clusters. Cuts never split a surrogate pair, a code
// point or a grapheme; they return a prefix of the text they were given.
//
//   if (utf16Length(name) > 256) return std::nullopt;
//   std::string shown(cutUtf16(trimWhiteSpace(replaceControlChars(raw)), 500));
//
// Ill-formed UTF-8 counts as one U+FFFD per bad sequence and is kept as is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

std::size_t utf16Length(std::string_view text);
// The text as UTF-16 code units (for ordering as UTF-16 compares).
std::u16string utf16Units(std::string_view text);
std::size_t codePointLength(std::string_view text);
std::size_t graphemeLength(std::string_view text);

// The longest prefix of `text` that is at most `maxUnits` long in the unit.
// A surrogate pair that would straddle the limit is left out whole.
std::string_view cutUtf16(std::string_view text, std::size_t maxUnits);
std::string_view cutCodePoints(std::string_view text, std::size_t maxCodePoints);
std::string_view cutGraphemes(std::string_view text, std::size_t maxGraphemes);

// Control characters are U+0000 to U+001F and U+007F.
bool isControlChar(char32_t c);
bool hasControlChar(std::string_view text);
// Each control character replaced by one space.
std::string replaceControlChars(std::string_view text);
bool hasWhiteSpace(std::string_view text);

// Without leading and trailing white space (Unicode White_Space and U+FEFF).
std::string_view trimWhiteSpace(std::string_view text);

// The pieces between separators, empty ones included ("a,,b" gives three).
std::vector<std::string> splitText(std::string_view text, char separator);

// Lower-cases A to Z only; other bytes are kept, so offsets do not move.
std::string toLowerAscii(std::string_view text);
// Full Unicode lower-casing (language-neutral); the length may change.
std::string toLowerText(std::string_view text);

}  // namespace corvane
