#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

#include "ui/text/paragraph.h"
#include "ui/text/test_text_shaper.h"

namespace corvane::ui {
namespace {

TextSpan plain(std::string s, TextStyle st = {.fontSize = 10}) { return {.text = std::move(s), .style = st}; }

TEST(TestShaper, AdvancesAndLineHeights) {
  struct Case {
    const char* name;
    TextStyle style;
    double advance, lineHeight;
  };
  for (const Case& c : std::vector<Case>{
           {"regular", {.fontSize = 10}, 6, 12},
           {"semibold", {.fontSize = 10, .fontWeight = 600}, 6.5, 12},
           {"monospace stays 0.6", {.fontFamily = "Roboto Mono", .fontSize = 10, .fontWeight = 700}, 6, 12},
           {"explicit height", {.fontSize = 20, .height = 1.5}, 12, 30},
       }) {
    SCOPED_TRACE(c.name);
    ResolvedTextStyle r = resolve(c.style, 1);
    EXPECT_DOUBLE_EQ(TestTextShaper::advanceOf(r), c.advance);
    EXPECT_DOUBLE_EQ(TestTextShaper().lineBox(r).height, c.lineHeight);
  }
}

// Letters, digits and spaces break where the line break iterator does;
// other text is left to the iterator.
TEST(ParagraphLineBreaks, PlainTextBreaksAsTheIteratorDoes) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  ASSERT_TRUE(U_SUCCESS(status));
  for (const char* text : {"a", " ", "row 12 v0", "  lead", "trail  ", "a  b   c", "123abc 4 x9Z", "    ", "A b"}) {
    const std::u16string t = toUtf16(text);
    std::vector<char> expected(t.size() + 1, 0);
    icu::UnicodeString u(false, t.data(), int32_t(t.size()));
    it->setText(u);
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) expected[size_t(p)] = 1;
    std::vector<char> got;
    ASSERT_TRUE(internal::plainLineBreaks(t, got)) << text;
    EXPECT_EQ(got, expected) << text;
  }
  std::vector<char> unused;
  for (const char* text : {"a-b", "x.y", "tab\tstop", "(a)", "caf\u00e9"}) {
    EXPECT_FALSE(internal::plainLineBreaks(toUtf16(text), unused)) << text;
  }
}

TEST(ParagraphLayout, WrapsAtWordsAndMeasures) {
  struct Case {
    const char* name;
    std::string text;
    ParagraphStyle style;
    double width;
    std::string shown;
    Size size;
  };
  std::vector<Case> cases = {
      {"fits on one line", "hello", {}, 100, "hello", {30, 12}},
      {"wraps between words", "aaa bbb ccc", {}, 45, "aaa bbb \nccc", {45, 24}},
      {"breaks a long word by grapheme", "abcdefghij", {}, 30, "abcde\nfghij", {30, 24}},
      {"hard breaks keep an empty line", "a\n\nb", {}, 100, "a\n\nb", {6, 36}},
      {"max lines with ellipsis", "aaa bbb ccc ddd", {.maxLines = 1, .ellipsis = "\u2026"}, 45, "aaa bb\u2026", {45, 12}},
      {"no soft wrap keeps one line", "aaa bbb ccc", {.softWrap = false}, 30, "aaa bbb ccc", {30, 12}},
      {"text scale multiplies sizes", "ab", {.textScale = 2}, 100, "ab", {24, 24}},
      {"forced strut height", "ab", {.strut = StrutStyle{.fontSize = 10, .height = 2, .forceStrutHeight = true}}, 100, "ab", {12, 20}},
      {"emoji with modifier is one grapheme", "\U0001F44D\U0001F3FD!", {}, 100, "\U0001F44D\U0001F3FD!", {12, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paragraph p(plain(c.text), c.style);
    p.layout(c.width);
    EXPECT_EQ(p.displayedText(), c.shown);
    EXPECT_DOUBLE_EQ(p.size().width, c.size.width);
    EXPECT_DOUBLE_EQ(p.size().height, c.size.height);
  }
}

TEST(ParagraphLayout, SpansMixStylesAndSpacing) {
  TextSpan s{.style = {.fontSize = 10, .letterSpacing = 1},
             .children = {{.text = "ab"}, {.text = " c", .style = {.fontSize = 20, .wordSpacing = 4}}}};
  Paragraph p(s, {});
  p.layout(kInfinity);
  // a, b: 6 + 1 each; space: 12 + 1 + 4; c: 12 + 1.
  EXPECT_DOUBLE_EQ(p.width(), 7 + 7 + 17 + 13);
  EXPECT_DOUBLE_EQ(p.height(), 24);  // the larger run sets the line
  EXPECT_EQ(p.text(), u"ab c");
}

TEST(ParagraphMetrics, OffsetsIndicesAndBoxes) {
  Paragraph p(plain("ab cd"), {});
  p.layout(20);  // "ab " / "cd"
  ASSERT_EQ(p.lines().size(), 2u);
  EXPECT_EQ(p.lines()[1].startIndex, 3u);
  EXPECT_DOUBLE_EQ(p.lines()[1].top, 12);
  EXPECT_EQ(p.offsetForIndex(4), (Offset{6, 12}));
  EXPECT_EQ(p.offsetForIndex(1), (Offset{6, 0}));
  EXPECT_EQ(p.indexForPosition({8, 14}), 4u);
  EXPECT_EQ(p.indexForPosition({2, 1}), 0u);
  EXPECT_EQ(p.indexForPosition({100, 100}), 5u);
  std::vector<Rect> boxes = p.boxesForRange(1, 5);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (Rect{6, 0, 18, 12}));
  EXPECT_EQ(boxes[1], (Rect{0, 12, 12, 24}));
}

TEST(ParagraphMetrics, SurrogatePairsCountAsTwoUnits) {
  Paragraph p(plain("a\U0001F600b"), {});
  p.layout(kInfinity);
  EXPECT_EQ(p.text().size(), 4u);
  EXPECT_EQ(p.offsetForIndex(3), (Offset{12, 0}));
  EXPECT_EQ(p.indexForPosition({10, 0}), 3u) << "never inside the pair";
}

TEST(ParagraphLayout, AlignmentWithinTheWidth) {
  struct Case {
    TextAlign align;
    double left;
  };
  for (const Case& c : std::vector<Case>{{TextAlign::left, 0}, {TextAlign::center, 9}, {TextAlign::right, 18}}) {
    SCOPED_TRACE(int(c.align));
    Paragraph p(plain("aaaa bb"), {.textAlign = c.align});
    p.layout(30);  // "aaaa " (24) / "bb" (12)
    EXPECT_DOUBLE_EQ(p.lines()[1].left, c.left);
  }
}

}  // namespace
}  // namespace corvane::ui
