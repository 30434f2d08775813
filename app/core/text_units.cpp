#include "app/core/text_units.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace corvane {
namespace {

const uint8_t* bytes(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// Decodes the code point at `i` and moves `i` past it; a bad sequence
// gives U+FFFD.
char32_t nextCodePoint(std::string_view text, int64_t& i) {
  UChar32 c;
  U8_NEXT(bytes(text), i, static_cast<int64_t>(text.size()), c);
  return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

std::size_t unitsOf(char32_t c) { return c > 0xFFFF ? 2 : 1; }

bool isTrimmed(char32_t c) { return c == 0xFEFF || u_isUWhiteSpace(static_cast<UChar32>(c)); }

// A grapheme iterator per thread: creating one loads rules, so it is reused.
icu::BreakIterator& graphemeIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !made) throw std::runtime_error("grapheme iterator unavailable");
    return made;
  }();
  return *it;
}

// Calls `boundary(byteOffset)` for each grapheme end until it returns false.
template <typename F>
void forEachGraphemeEnd(std::string_view text, F boundary) {
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error("text not readable for graphemes");
  icu::BreakIterator& it = graphemeIterator();
  it.setText(&ut, status);
  if (U_SUCCESS(status)) {
    for (int32_t end = it.next(); end != icu::BreakIterator::DONE; end = it.next()) {
      if (!boundary(static_cast<std::size_t>(end))) break;
    }
  }
  // Leave the shared iterator pointing at nothing before the text goes away.
  UText empty = UTEXT_INITIALIZER;
  UErrorCode ignored = U_ZERO_ERROR;
  utext_openUTF8(&empty, "", 0, &ignored);
  it.setText(&empty, ignored);
  utext_close(&empty);
  utext_close(&ut);
  if (U_FAILURE(status)) throw std::runtime_error("text not readable for graphemes");
}

}  // namespace

std::u16string utf16Units(std::string_view text) {
  std::u16string out;
  for (int64_t i = 0; i < static_cast<int64_t>(text.size());) {
    char32_t cp = nextCodePoint(text, i);
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (int64_t i = 0; i < static_cast<int64_t>(text.size());) units += unitsOf(nextCodePoint(text, i));
  return units;
}

std::size_t codePointLength(std::string_view text) {
  std::size_t count = 0;
  for (int64_t i = 0; i < static_cast<int64_t>(text.size()); ++count) nextCodePoint(text, i);
  return count;
}

std::size_t graphemeLength(std::string_view text) {
  std::size_t count = 0;
  forEachGraphemeEnd(text, [&](std::size_t) {
    ++count;
    return true;
  });
  return count;
}

std::string_view cutUtf16(std::string_view text, std::size_t maxUnits) {
  std::size_t units = 0;
  for (int64_t i = 0; i < static_cast<int64_t>(text.size());) {
    int64_t start = i;
    units += unitsOf(nextCodePoint(text, i));
    if (units > maxUnits) return text.substr(0, static_cast<std::size_t>(start));
  }
  return text;
}

std::string_view cutCodePoints(std::string_view text, std::size_t maxCodePoints) {
  int64_t i = 0;
  for (std::size_t n = 0; n < maxCodePoints && i < static_cast<int64_t>(text.size()); ++n) nextCodePoint(text, i);
  return text.substr(0, static_cast<std::size_t>(i));
}

std::string_view cutGraphemes(std::string_view text, std::size_t maxGraphemes) {
  std::size_t kept = 0;
  std::size_t count = 0;
  if (maxGraphemes == 0) return text.substr(0, 0);
  forEachGraphemeEnd(text, [&](std::size_t end) {
    kept = end;
    return ++count < maxGraphemes;
  });
  return text.substr(0, kept);
}

bool isControlChar(char32_t c) { return c <= 0x1F || c == 0x7F; }

bool hasControlChar(std::string_view text) {
  // Control characters are single bytes; UTF-8 never uses those bytes
  // inside a longer sequence.
  for (char ch : text) {
    if (isControlChar(static_cast<unsigned char>(ch))) return true;
  }
  return false;
}

std::string replaceControlChars(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (isControlChar(static_cast<unsigned char>(ch))) ch = ' ';
  }
  return out;
}

bool hasWhiteSpace(std::string_view text) {
  for (int64_t i = 0; i < static_cast<int64_t>(text.size());) {
    if (isTrimmed(nextCodePoint(text, i))) return true;
  }
  return false;
}

std::string_view trimWhiteSpace(std::string_view text) {
  int64_t begin = 0;
  while (begin < static_cast<int64_t>(text.size())) {
    int64_t next = begin;
    if (!isTrimmed(nextCodePoint(text, next))) break;
    begin = next;
  }
  int64_t end = static_cast<int64_t>(text.size());
  while (end > begin) {
    // ICU steps backwards with 32-bit offsets; texts here are far smaller.
    int32_t prev = static_cast<int32_t>(end);
    UChar32 c;
    U8_PREV(bytes(text), static_cast<int32_t>(begin), prev, c);
    if (c < 0 || !isTrimmed(static_cast<char32_t>(c))) break;
    end = prev;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

std::string toLowerText(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::vector<std::string> splitText(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace corvane
