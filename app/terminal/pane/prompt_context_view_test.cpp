#include "app/terminal/pane/prompt_context_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/shared/app_theme.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

// One unit per code point.
double codePoints(const std::string& s) {
  double n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

TEST(PromptContext, SegmentsFollowThePreferences) {
  const PromptContext c{.corvane = "fix", .machine = "Studio", .project = "~/app", .branch = "main", .note = ""};
  std::vector<PromptSegment> all = promptSegments(c, {});
  ASSERT_EQ(all.size(), 4u);  // the empty note is absent
  EXPECT_EQ(all[0].mark, ">_");
  EXPECT_FALSE(all[0].icon);
  EXPECT_EQ(promptContextLabel(all), "Corvane: fix, Machine: Studio, Project: ~/app, Branch: main");
  EXPECT_TRUE(promptSegments(c, {.machine = false, .project = false, .branch = false}).size() == 1);
  EXPECT_TRUE(promptSegments({.machine = "Studio"}, {.machine = false}).empty());
  const std::vector<PromptSegment> muted = promptSegments(c, {.color = false});
  for (const PromptSegment& s : muted) EXPECT_EQ(s.color, muted[0].color);
  EXPECT_EQ(promptContextLabel(promptSegments({.corvane = "a", .machine = "m", .note = "Offline"}, {})),
            "Corvane: a, Offline, Machine: m");
}

TEST(PromptContext, FitShrinksInOrderThenScales) {
  // Values of 20 units each (21 with the extra unit); "mmmmmm…" is 7.
  const PromptContext c{.corvane = std::string(20, 'c'), .machine = std::string(20, 'm'),
                        .project = std::string(20, 'p'), .note = std::string(20, 'n')};
  const std::vector<PromptSegment> segs = promptSegments(c, {.style = PromptStyle::plain});
  // Chrome: ">_" 2+4, "@" 1+4, "/" 1+4, separators 3 x 12 = 52.
  struct Row {
    double width;
    std::vector<double> widths;  // corvane, note, machine, project
  };
  const Row rows[] = {
      {52 + 84, {21, 21, 21, 21}},   // fits
      {52 + 84 - 10, {21, 11, 21, 21}},   // the note gives first
      {52 + 84 - 20, {21, 7, 21, 15}},    // down to the minimum, then the project
      {52 + 28 + 2, {9, 7, 7, 7}},        // the corvane gives last, keeping what is spare
      {52 + 14, {3, 3, 3, 3}},            // then all scaled down together (3.5 floored)
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.width);
    auto w = fitPromptSegments(segs, PromptStyle::plain, r.width, codePoints);
    ASSERT_TRUE(w);
    EXPECT_EQ(*w, r.widths);
  }
  EXPECT_FALSE(fitPromptSegments(segs, PromptStyle::plain, std::numeric_limits<double>::infinity(), codePoints));
}

TEST(PromptContext, MiddleEllipsisCutsOnWholeCharacters) {
  struct Row {
    std::string text;
    double width;
    std::string kept;
  };
  const Row rows[] = {
      {"~/src/project", 20, "~/src/project"},
      {"abcdefghij", 5, "ab\u2026ij"},
      {"abcdefghij", 0, "\u2026"},
      // An emoji is one character (two UTF-16 units): never half of it.
      {"\U0001F600\U0001F601\U0001F602\U0001F603\U0001F604", 4, "\U0001F600\U0001F601\u2026\U0001F604"},
      {"\u00e9\u00e8\u00ea\u00eb\u00e0\u00e2", 3, "\u00e9\u2026\u00e2"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(promptMiddleEllipsis(r.text, r.width, codePoints), r.kept);
  }
}

TEST(PromptContext, WidthCacheIsBounded) {
  ui::ViewTester t;
  const ui::TextStyle style = promptTextStyle(ui::kBlack);
  for (int i = 0; i < 600; ++i) promptMeasure("text " + std::to_string(i), style, 1);
  EXPECT_LE(promptMeasureCacheSize(), 513u);
  const double once = promptMeasure("same", style, 1);
  EXPECT_EQ(promptMeasure("same", style, 1), once);
}

TEST(PromptContext, ViewDrawsNothingWithoutSegmentsAndAnnouncesTheLine) {
  ui::ViewTester t{{600, 40}};
  t.mount(ui::make<PromptContextView>({.context = {}}));
  t.pump();
  EXPECT_TRUE(t.texts().empty());
  t.mount(ui::make<PromptContextView>({.context = {.machine = "Studio", .project = "~/src/app", .branch = "main"}}));
  t.pump();
  EXPECT_FALSE(t.byText("Studio").empty());
  EXPECT_FALSE(t.bySemanticsLabel("Machine: Studio, Project: ~/src/app, Branch: main").empty());
}

}  // namespace
}  // namespace corvane
