#include "app/core/text_units.h"

#include <gtest/gtest.h>

#include "app/core/text_test_support.h"

#include <string>

namespace corvane {
namespace {

// U+1F600 takes two UTF-16 units; "e" + U+0301 is one grapheme of two code
// points; the family emoji is one grapheme of five code points.
using corvane::testing::kFace;
const std::string kAcute = "e\xCC\x81";
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";

TEST(TextUnitsTest, LengthsInEachUnit) {
  struct Case {
    std::string text;
    std::size_t utf16, codePoints, graphemes;
  } cases[] = {
      {"", 0, 0, 0},
      {"abc", 3, 3, 3},
      {"\xC3\xA9", 1, 1, 1},
      {kFace, 2, 1, 1},
      {kAcute, 2, 2, 1},
      {kFamily, 8, 5, 1},
      {"a" + kFace + kAcute, 5, 4, 3},
      // A lone continuation byte and a truncated sequence count as U+FFFD each.
      {"a\x80" "b", 3, 3, 3},
      {"\xF0\x9F", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(utf16Length(c.text), c.utf16);
    EXPECT_EQ(utf16Units(c.text).size(), c.utf16);
    EXPECT_EQ(codePointLength(c.text), c.codePoints);
    EXPECT_EQ(graphemeLength(c.text), c.graphemes);
  }
}

TEST(TextUnitsTest, Utf16UnitsReplaceBadBytes) {
  EXPECT_EQ(utf16Units("a\x80" "b"), u"a\uFFFDb");
  EXPECT_EQ(utf16Units("\xC3(" "x"), u"\uFFFD(x");
  EXPECT_EQ(utf16Units("\xF0\x9F"), u"\uFFFD");
  EXPECT_EQ(utf16Units("\xC3\xA9" + kFamily.substr(0, 4)), u"\u00E9\U0001F468");
}

TEST(TextUnitsTest, CutsNeverSplitAUnitOfLargerSize) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string utf16, codePoints, graphemes;
  } cases[] = {
      {"abc", 0, "", "", ""},
      {"abc", 2, "ab", "ab", "ab"},
      {"abc", 5, "abc", "abc", "abc"},
      // The pair straddles the limit of 2 units: it is left out whole.
      {"a" + kFace, 2, "a", "a" + kFace, "a" + kFace},
      {"a" + kFace, 3, "a" + kFace, "a" + kFace, "a" + kFace},
      {kAcute + "x", 1, "e", "e", kAcute},
      {kFamily + "x", 1, "", kFamily.substr(0, 4), kFamily},
      {kFamily + "x", 8, kFamily, kFamily + "x", kFamily + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.limit));
    EXPECT_EQ(cutUtf16(c.text, c.limit), c.utf16);
    EXPECT_EQ(cutCodePoints(c.text, c.limit), c.codePoints);
    EXPECT_EQ(cutGraphemes(c.text, c.limit), c.graphemes);
  }
}

TEST(TextUnitsTest, ControlCharactersAndWhiteSpace) {
  struct Case {
    std::string text;
    bool control;
    std::string replaced;
    std::string trimmed;
  } cases[] = {
      {"plain", false, "plain", "plain"},
      {std::string("a\0b", 3), true, "a b", std::string("a\0b", 3)},
      {"\t tab\n", true, "  tab ", "tab"},
      {"x\x7Fy", true, "x y", "x\x7Fy"},
      // U+0085 and U+00A0 are white space but not control characters here.
      {"\xC2\x85" "a\xC2\xA0", false, "\xC2\x85" "a\xC2\xA0", "a"},
      {"\xEF\xBB\xBF" "bom", false, "\xEF\xBB\xBF" "bom", "bom"},
      {" \xE3\x80\x80 ", false, " \xE3\x80\x80 ", ""},
      {" \xC3\xA9 ", false, " \xC3\xA9 ", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hasControlChar(c.text), c.control);
    EXPECT_EQ(replaceControlChars(c.text), c.replaced);
    EXPECT_EQ(trimWhiteSpace(c.text), c.trimmed);
  }
}

TEST(TextUnitsTest, LowerCasing) {
  EXPECT_EQ(toLowerAscii("AbC-\xC3\x89"), "abc-\xC3\x89");
  EXPECT_EQ(toLowerText("AbC-\xC3\x89"), "abc-\xC3\xA9");
}

}  // namespace
}  // namespace corvane
