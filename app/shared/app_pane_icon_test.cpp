#include "app/shared/app_pane_icon.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/shared/corvane_background.h"
#include "ui/painting/recording_canvas.h"
#include "ui/services/asset_bundle.h"

namespace corvane {
namespace {

using namespace ui;

TEST(FileTypeIcon, LastExtensionLowerCased) {
  struct Case {
    const char* name;
    AppGlyph glyph;
  };
  const std::vector<Case> cases = {
      {"backup.tar.gz", AppGlyph::archive}, {"README", AppGlyph::file},         {".env", AppGlyph::config},
      {"PHOTO.JPG", AppGlyph::imageFile},   {"Makefile", AppGlyph::sourceCode}, {"Dockerfile", AppGlyph::sourceCode},
      {"notes.md", AppGlyph::textFile},     {"run.ps1", AppGlyph::terminal},    {"fix.patch", AppGlyph::diff},
      {"data.sqlite3", AppGlyph::database}, {"a.b.unknown", AppGlyph::file},    {"deck.key", AppGlyph::presentation},
  };
  for (const Case& c : cases) EXPECT_EQ(fileTypeIcon(c.name), c.glyph) << c.name;
}

TEST(PullRequestIcon, AssetsAndColours) {
  const StatusLineScheme dark{Color(0xFFE0E0E0), Color(0xFF101010)};
  const StatusLineScheme light{Color(0xFF202020), Color(0xFFF8F8F8)};
  struct Case {
    const char* state;
    const char* asset;
    uint32_t onDark, onLight;
  };
  const std::vector<Case> cases = {
      {"Open", "assets/octicons/git-pull-request.svg", 0xFF3FB950, 0xFF1A7F37},
      {"Draft", "assets/octicons/git-pull-request-draft.svg", 0xFF9198A1, 0xFF656D76},
      {"Merged", "assets/octicons/git-merge.svg", 0xFFBC8CFF, 0xFF8250DF},
      {"Closed", "assets/octicons/git-pull-request-closed.svg", 0xFFF85149, 0xFFCF222E},
      {"Weird", "assets/octicons/git-pull-request.svg", 0xFF9198A1, 0xFF656D76},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pullRequestIconAsset(c.state), c.asset);
    EXPECT_EQ(pullRequestIconColor(c.state, dark), Color(c.onDark)) << c.state;
    EXPECT_EQ(pullRequestIconColor(c.state, light), Color(c.onLight)) << c.state;
    EXPECT_EQ(pullRequestIconColor(c.state, dark, {.brightness = Brightness::light}), Color(c.onLight));
    EXPECT_EQ(pullRequestIconColor(c.state, dark, {.color = false}), dark.foreground);
  }
}

TEST(ShippedPictures, EveryNamedPictureIsInTheAssetsFolder) {
  FileAssetBundle bundle(CORVANE_SOURCE_DIR);
  for (const char* state : {"Open", "Draft", "Merged", "Closed"}) {
    const std::string svg = bundle.loadString(pullRequestIconAsset(state));
    EXPECT_EQ(svg.rfind("<svg", 0), 0u) << state;
  }
  for (CorvaneBackground b : kAllBackgrounds) {
    auto asset = backgroundAsset(b);
    if (!asset) continue;
    const std::vector<uint8_t> jpeg = bundle.load(*asset);
    ASSERT_GE(jpeg.size(), 2u) << *asset;
    EXPECT_EQ(jpeg[0], 0xFF) << *asset;
    EXPECT_EQ(jpeg[1], 0xD8) << *asset;
  }
}

TEST(PaneSymbolPainter, StrokesOnTheDesignGridScaledToTheSize) {
  RecordingCanvas zoom;
  PaneSymbolPainter(AppPaneSymbol::zoom, kWhite).paint(zoom, {16, 16});
  auto ops = zoom.drawOps();
  ASSERT_EQ(ops.size(), 4u) << "four corner brackets";
  std::vector<Rect> corners;
  for (auto& op : ops) {
    EXPECT_EQ(op.paint.style, PaintStyle::stroke);
    EXPECT_EQ(op.paint.strokeCap, StrokeCap::round);
    EXPECT_NEAR(op.paint.strokeWidth * std::hypot(op.transform.a, op.transform.b), 2.0 * 16 / 24, 1e-9);
    corners.push_back(op.transform.applyRect(op.path.bounds()));
  }
  // The brackets sit in the four corners of the 16 px square.
  for (auto& r : corners) {
    EXPECT_TRUE((r.left < 8) != (r.right > 8)) << "left or right half";
    EXPECT_TRUE((r.top < 8) != (r.bottom > 8)) << "top or bottom half";
  }
  RecordingCanvas split;
  PaneSymbolPainter(AppPaneSymbol::splitRight, kWhite).paint(split, {24, 24});
  auto s = split.drawOps();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].kind, PaintOp::Kind::rrect);
  EXPECT_EQ(s[1].a, (Offset{12, 3}));
  EXPECT_EQ(s[1].b, (Offset{12, 21}));
}

}  // namespace
}  // namespace corvane
