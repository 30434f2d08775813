#include "app/shared/status_line_style.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using T = StatusLineTone;
using F = StatusLineField;
using S = StatusLineStyle;

const StatusLineScheme kScheme{Color(0xFFE0E0E0), Color(0xFF101010), Color(0xFF000000), Color(0xFFCD3131),
                               Color(0xFF0DBC79), Color(0xFFE5E510), Color(0xFF2472C8), Color(0xFFBC3FBC),
                               Color(0xFF11A8CD), Color(0xFFE5E5E5)};

// Expected values come from an independent implementation of the rule.
TEST(StatusLineInkOnSurface, ContrastRuleAndBisection) {
  struct Case {
    uint32_t ink, surface, expected;
    const char* what;
  };
  const std::vector<Case> cases = {
      {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, "already readable"},
      {0x80FFFFFF, 0xFF000000, 0x80FFFFFF, "translucent but readable: unchanged, not composited"},
      {0xFF777777, 0xFF808080, 0xFF171717, "grey on grey moves toward black"},
      {0xFF3A3A3A, 0xFF202020, 0xFF878787, "dark on darker moves toward white"},
      {0x40FFFFFF, 0xFFFFFFFF, 0xC44E4E4E, "translucent white on white: alpha blends too"},
      {0xFF2F5BEA, 0xFF181818, 0xFF5479EE, "accent on near-black"},
      {0x80000000, 0xFF303030, 0xD5ACACAC, "translucent black on dark grey"},
  };
  for (const Case& c : cases) {
    Color out = statusLineInkOnSurface(Color(c.ink), Color(c.surface));
    EXPECT_EQ(out, Color(c.expected)) << c.what;
    EXPECT_GE(contrastRatio(Color::alphaBlend(out, Color(c.surface)), Color(c.surface)), 4.5) << c.what;
  }
}

TEST(StatusLineInkOnSurface, ContrastRatioIsWcag) {
  EXPECT_DOUBLE_EQ(contrastRatio(ui::kWhite, ui::kBlack), 21.0);
  EXPECT_DOUBLE_EQ(contrastRatio(ui::kBlack, ui::kWhite), 21.0);
  EXPECT_DOUBLE_EQ(contrastRatio(Color(0xFF808080), Color(0x00808080)), 1.0) << "alpha ignored";
}

std::vector<std::string> texts(const StatusLineParts& p) {
  std::vector<std::string> out;
  for (auto& s : p.segments) out.push_back(s.text);
  return out;
}

TEST(StatusLineParts, MinimalStyles) {
  struct Case {
    S style;
    std::optional<std::string> branch;
    std::string machine, project;
    bool separateMachine;
    std::vector<std::string> segments;
  };
  const std::vector<Case> cases = {
      {S::standard, std::nullopt, "", "app", false, {"app"}},
      {S::standard, "main", "box", "app", false, {"box", ":", "app", "  ", "(main)"}},
      {S::standard, std::nullopt, "box", "app", true, {"box", "  ", "app"}},
      {S::quillfen, "main", "", "app", false, {"➜ ", "app", " ", "git:(", "main", ")"}},
      {S::pure, "main", "box", "", false, {"box", " ", "main", " ❯"}},
      {S::powerlevel10k, std::nullopt, "box", "app", false, {"box", "  ", "app", " >"}},
      {S::spaceship, "main", "box", "app", false, {"box", " in ", "app", " on ", "main"}},
      {S::starship, "main", "", "", false, {"main", " ❯"}},
  };
  for (const Case& c : cases) {
    StatusLineParts p = statusLineParts(c.branch, c.machine, c.project, {c.style, c.separateMachine});
    EXPECT_EQ(texts(p), c.segments) << statusLineStyleId(c.style);
  }
  for (int s = 0; s < 12; ++s) {
    StatusLineParts empty = statusLineParts(std::nullopt, "", "", {S(s)});
    EXPECT_TRUE(empty.segments.empty()) << statusLineStyleId(S(s));
    EXPECT_EQ(empty.text(), "");
  }
}

TEST(StatusLineParts, StarshipBranchCarriesTheSymbolAndTheEndMarkItsField) {
  StatusLineParts p = statusLineParts("main", "", "", {S::starship});
  ASSERT_EQ(p.segments.size(), 2u);
  EXPECT_EQ(p.segments[0], (StatusLineSegment{"main", T::magenta, std::nullopt, F::branch, true}));
  EXPECT_EQ(p.segments[1], (StatusLineSegment{" ❯", T::green, std::nullopt, F::branch, false}));
}

TEST(StatusLineParts, QuillfenBranchIsOneComponentWithoutSymbol) {
  StatusLineParts p = statusLineParts("dev", "box", "app", {S::quillfen});
  auto comps = p.components();
  ASSERT_EQ(comps.size(), 5u);  // machine, separator, project, separator, branch
  EXPECT_EQ(comps[4].field, F::branch);
  EXPECT_EQ(comps[4].offset, 5u);
  EXPECT_EQ(texts(comps[4].parts), (std::vector<std::string>{"git:(", "dev", ")"}));
  for (auto& s : p.segments) EXPECT_FALSE(s.branchSymbol);
}

TEST(StatusLineParts, SegmentedStylesAndPullRequests) {
  StatusLineParts p = statusLineParts("main", "box", "app", {S::gruvboxRainbow});
  EXPECT_EQ(p.text(), "box  app  main");
  EXPECT_EQ(p.segments[2], (StatusLineSegment{"main", T::black, T::cyan, F::branch, true}));
  struct Case {
    const char* state;
    T ink;
    T fill;
  };
  for (const Case& c : std::vector<Case>{{"Open", T::black, T::green},
                                         {"Draft", T::black, T::muted},
                                         {"Merged", T::white, T::magenta},
                                         {"Closed", T::white, T::red},
                                         {"Odd", T::white, T::muted}}) {
    StatusLineParts pr = pullRequestStatusLineParts(12, c.state, S::tokyoNight);
    EXPECT_EQ(pr.segments[0], (StatusLineSegment{"#12", c.ink, c.fill, std::nullopt, false})) << c.state;
  }
  EXPECT_EQ(pullRequestStatusLineParts(3, "Open", S::pure).segments[0].background, std::nullopt);
}

TEST(StatusLinePaint, PaletteInkFallsBackByContrast) {
  struct Case {
    S style;
    size_t segment;
    uint32_t ink, fill;
    const char* what;
  };
  const std::vector<Case> cases = {
      // blue on muted is 3.76:1, the palette white 4.497:1, so pure white.
      {S::tokyoNight, 2, 0xFFFFFFFF, 0xFF394260, "tokyo branch"},
      // palette black on the tokyo white passes as it is.
      {S::tokyoNight, 0, 0xFF1D2230, 0xFFA3AED2, "tokyo machine"},
      // black on orange is 4.24:1, the palette white 3.41:1: pure black wins.
      {S::gruvboxRainbow, 0, 0xFF000000, 0xFFD65D0E, "gruvbox machine"},
      {S::catppuccinPowerline, 2, 0xFF11111B, 0xFFF9E2AF, "catppuccin branch"},
  };
  for (const Case& c : cases) {
    auto painted = statusLinePaintSegments(statusLineParts("main", "box", "app", {c.style}), kScheme, true, 0);
    ASSERT_EQ(painted.size(), 3u);
    EXPECT_EQ(painted[c.segment].foreground, Color(c.ink)) << c.what;
    EXPECT_EQ(painted[c.segment].background, Color(c.fill)) << c.what;
  }
}

TEST(StatusLinePaint, WithoutColourFillsAlternateGreysFromTheOffset) {
  Color g12 = Color::lerp(kScheme.background, kScheme.foreground, 0.12);
  Color g22 = Color::lerp(kScheme.background, kScheme.foreground, 0.22);
  auto line = statusLinePaintSegments(statusLineParts("main", "box", "app", {S::bramblest}), kScheme, false, 0);
  ASSERT_EQ(line.size(), 3u);
  EXPECT_EQ(line[0].background, g12);
  EXPECT_EQ(line[1].background, g22);
  EXPECT_EQ(line[2].background, g12);
  for (auto& s : line) EXPECT_EQ(s.foreground, kScheme.foreground);
  auto pr = statusLinePaintSegments(pullRequestStatusLineParts(7, "Open", S::bramblest), kScheme, false, 3);
  EXPECT_EQ(pr[0].background, g22) << "continues the alternation";
}

TEST(StatusLinePaint, StandardIgnoresColourAndSurfaceKeepsInkReadable) {
  auto p = statusLinePaintSegments(statusLineParts("main", "", "app", {S::standard}), kScheme, true, 0,
                                   {.surfaceBackground = Color(0xFFE0E0E0)});
  for (auto& s : p) {
    EXPECT_EQ(s.foreground, statusLineInkOnSurface(kScheme.foreground, Color(0xFFE0E0E0)));
    EXPECT_GE(contrastRatio(s.foreground, Color(0xFFE0E0E0)), 4.5);
  }
  boost::json::object j = p[0].toJson();
  EXPECT_FALSE(j.contains("background"));
  EXPECT_FALSE(j.contains("branchSymbol"));
}

TEST(StatusLineStyle, IdsAndFlags) {
  EXPECT_EQ(statusLineStyleFromId("tokyoNight"), S::tokyoNight);
  EXPECT_EQ(statusLineStyleFromId(""), S::standard);
  EXPECT_EQ(statusLineStyleFromId("TokyoNight"), S::standard);
  EXPECT_EQ(statusLineStyleLabel(S::powerlevel10k), "Powerlevel10k Lean");
  EXPECT_TRUE(hasRoundedStart(S::pastelPowerline));
  EXPECT_FALSE(hasRoundedEnd(S::pastelPowerline));
  EXPECT_TRUE(hasRoundedEnd(S::gruvboxRainbow));
  EXPECT_FALSE(hasRoundedStart(S::bramblest));
  EXPECT_TRUE(hasBranchSymbol(S::spaceship));
  EXPECT_FALSE(hasBranchSymbol(S::pure));
}

}  // namespace
}  // namespace corvane
