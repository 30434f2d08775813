#include "ui/qt/qt_text_shaper.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/qt/qt_test_support.h"

namespace corvane::ui {
namespace {

struct QtTextShaperTest : ::testing::Test {
  void SetUp() override {
    testing::qtTestApp();
    setTextShaper(std::make_shared<QtTextShaper>());
  }
  void TearDown() override { setTextShaper(nullptr); }

  static QImage paint(const Paragraph& p, Offset at = {10, 10}) {
    QImage img(600, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter painter(&img);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintParagraph(painter, p, at);
    return img;
  }
  // The first and last column holding a pixel that `match` accepts.
  static std::pair<int, int> inkColumns(const QImage& img, const std::function<bool(QRgb)>& match) {
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x) {
      for (int y = 0; y < img.height(); ++y) {
        if (!match(img.pixel(x, y))) continue;
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
    return {first, last};
  }
};

bool notWhite(QRgb c) { return qRed(c) < 200 || qGreen(c) < 200 || qBlue(c) < 200; }
bool bluish(QRgb c) { return qBlue(c) > 150 && qRed(c) < 120; }

TEST_F(QtTextShaperTest, WhatIsPaintedCoversWhatWasMeasured) {
  struct Case {
    const char* name;
    TextStyle style;
  };
  const std::vector<Case> cases = {
      {"regular", {.fontFamily = "Ubuntu Sans", .fontSize = 20}},
      {"bold", {.fontFamily = "Ubuntu Sans", .fontSize = 20, .fontWeight = 700}},
      {"italic", {.fontFamily = "Ubuntu Sans", .fontSize = 20, .italic = true}},
      {"letter spacing", {.fontFamily = "Ubuntu Sans", .fontSize = 20, .letterSpacing = 3}},
      {"word spacing", {.fontFamily = "Ubuntu Sans", .fontSize = 20, .wordSpacing = 12}},
      {"monospace", {.fontFamily = "Noto Sans Mono", .fontSize = 18}},
  };
  for (const Case& c : cases) {
    // Two runs: where the blue one starts on the image is where the
    // paragraph says its first grapheme is.
    TextStyle black = c.style, blue = c.style;
    black.color = Color(0xFF000000);
    blue.color = Color(0xFF0000FF);
    Paragraph p({.children = {{.text = "Hello Wide ", .style = black}, {.text = "Hmm", .style = blue}}}, {});
    p.layout(kInfinity);
    QImage img = paint(p);
    auto [first, last] = inkColumns(img, notWhite);
    auto [blueFirst, blueLast] = inkColumns(img, bluish);
    double blueStart = 10 + p.offsetForIndex(11).dx;
    EXPECT_NEAR(blueFirst, blueStart + 1, 2.5) << c.name;  // H's left side bearing is about a pixel
    // The last grapheme's letter spacing lies after its ink.
    EXPECT_NEAR(last, 10 + p.width() - c.style.letterSpacing.value_or(0), 3.5) << c.name;
    EXPECT_NEAR(first, 10, 3.5) << c.name;
    EXPECT_EQ(blueLast, last) << c.name;
  }
}

TEST_F(QtTextShaperTest, TabularFiguresGiveEveryDigitOneWidth) {
  TextStyle tnum{.fontFamily = "Ubuntu Sans", .fontSize = 16, .fontFeatures = {{"tnum", 1}}};
  Paragraph ones({.text = "1111", .style = tnum}, {});
  Paragraph zeros({.text = "0000", .style = tnum}, {});
  ones.layout(kInfinity);
  zeros.layout(kInfinity);
  EXPECT_GT(ones.width(), 0);
  EXPECT_DOUBLE_EQ(ones.width(), zeros.width());
}

TEST_F(QtTextShaperTest, AnEmojiIsOneGraphemeAndPaintedInColour) {
  Paragraph p({.text = "a👍🏽b", .style = {.fontFamily = "Ubuntu Sans", .fontSize = 24}}, {});
  p.layout(kInfinity);
  // The thumb and its skin tone are one grapheme: the caret skips both.
  EXPECT_DOUBLE_EQ(p.offsetForIndex(2).dx, p.offsetForIndex(1).dx);
  EXPECT_GT(p.offsetForIndex(5).dx - p.offsetForIndex(1).dx, 10);
  QImage img = paint(p);
  bool colour = false;
  for (int x = 0; x < 200 && !colour; ++x) {
    for (int y = 0; y < 60 && !colour; ++y) {
      QRgb c = img.pixel(x, y);
      colour = std::abs(qRed(c) - qBlue(c)) > 60;
    }
  }
  EXPECT_TRUE(colour);
}

TEST_F(QtTextShaperTest, LineBoxesFollowTheHeightMultipleAndStruts) {
  ResolvedTextStyle s = resolve({.fontFamily = "Ubuntu Sans", .fontSize = 20, .height = 1.5}, 1);
  LineBox b = textShaper().lineBox(s);
  EXPECT_DOUBLE_EQ(b.height, 30);
  EXPECT_GT(b.ascent, 15);
  EXPECT_LT(b.ascent, 30);
  Paragraph p({.text = "x", .style = {.fontSize = 10}}, {.strut = StrutStyle{.fontSize = 20, .height = 2, .forceStrutHeight = true}});
  p.layout(kInfinity);
  EXPECT_DOUBLE_EQ(p.height(), 40);
}

}  // namespace
}  // namespace corvane::ui
