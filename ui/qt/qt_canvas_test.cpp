#include "ui/qt/qt_canvas.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>

#include "ui/painting/box_decoration.h"
#include "ui/qt/qt_image_store.h"
#include "ui/qt/qt_test_support.h"

namespace corvane::ui {
namespace {

using testing::near;

struct Probe {
  int x, y;
  uint32_t argb;  // premultiplied as the image holds it
  int tolerance = 3;
};

struct Case {
  const char* name;
  std::function<void(Canvas&)> paint;
  std::vector<Probe> probes;
};

constexpr uint32_t kBg = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

QImage render(const std::function<void(Canvas&)>& paint, double dpr = 1) {
  QImage img(int(100 * dpr), int(100 * dpr), QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor::fromRgba(kBg));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QtCanvas canvas(p, dpr);
  paint(canvas);
  return img;
}

TEST(QtCanvas, PaintsWhatTheCallsSayAtChosenPixels) {
  testing::qtTestApp();
  const std::vector<Case> cases = {
      {"fill",
       [](Canvas& c) { c.drawRect(Rect::fromLTWH(10, 10, 30, 20), Paint::fill(Color(kRed))); },
       {{20, 20, kRed}, {9, 20, kBg}, {40, 20, kBg}, {20, 30, kBg}}},
      {"translate and scale",
       [](Canvas& c) {
         c.translate(50, 50);
         c.scale(2, 2);
         c.drawRect(Rect::fromLTWH(0, 0, 10, 10), Paint::fill(Color(kBlue)));
       },
       {{51, 51, kBlue}, {69, 69, kBlue}, {71, 71, kBg}, {49, 51, kBg}}},
      {"clip",
       [](Canvas& c) {
         c.save();
         c.clipRect(Rect::fromLTWH(0, 0, 50, 100));
         c.drawRect(Rect::fromLTWH(0, 0, 100, 100), Paint::fill(Color(kRed)));
         c.restore();
         c.drawRect(Rect::fromLTWH(80, 80, 10, 10), Paint::fill(Color(kBlue)));
       },
       {{49, 50, kRed}, {51, 50, kBg}, {85, 85, kBlue}}},
      {"layer opacity",
       [](Canvas& c) {
         c.saveLayer(Rect::fromLTWH(0, 0, 100, 100), Paint::fill(Color(0x80000000)));
         c.drawRect(Rect::fromLTWH(0, 0, 50, 50), Paint::fill(Color(kRed)));
         c.drawRect(Rect::fromLTWH(25, 0, 50, 50), Paint::fill(Color(kBlue)));
         c.restore();
       },
       // Overlapping shapes composite once: blue over white at half, not over red.
       {{10, 10, 0xFFFF7F7F, 4}, {60, 10, 0xFF7F7FFF, 4}, {40, 10, 0xFF7F7FFF, 4}, {10, 80, kBg}}},
      {"blend mode",
       [](Canvas& c) {
         c.drawRect(Rect::fromLTWH(0, 0, 100, 100), Paint::fill(Color(0xFF808080)));
         Paint p = Paint::fill(Color(0xFF808080));
         p.blendMode = BlendMode::multiply;
         c.drawRect(Rect::fromLTWH(0, 0, 50, 100), p);
       },
       {{25, 50, 0xFF404040, 3}, {75, 50, 0xFF808080}}},
      {"rounded corners",
       [](Canvas& c) {
         c.drawRRect(BorderRadius::circular(20).toRRect(Rect::fromLTWH(10, 10, 80, 80)), Paint::fill(Color(kBlue)));
       },
       // The corner pixel lies outside the arc; the edge middle and centre inside.
       {{11, 11, kBg}, {50, 11, kBlue}, {50, 50, kBlue}, {88, 88, kBg}}},
      {"rounded clip",
       [](Canvas& c) {
         c.clipRRect(BorderRadius::circular(30).toRRect(Rect::fromLTWH(0, 0, 100, 100)));
         c.drawRect(Rect::fromLTWH(0, 0, 100, 100), Paint::fill(Color(kRed)));
       },
       {{2, 2, kBg}, {50, 50, kRed}, {97, 97, kBg}}},
      {"stroke with square caps",
       [](Canvas& c) {
         Paint p = Paint::stroke(Color(kRed), 10);
         p.strokeCap = StrokeCap::square;
         c.drawLine({20, 50}, {80, 50}, p);
       },
       {{16, 50, kRed}, {50, 46, kRed}, {50, 40, kBg}, {86, 50, kBg}}},
      {"gradient",
       [](Canvas& c) {
         Paint p;
         p.shader = LinearGradientShader{{0, 0}, {100, 0}, {Color(0xFF000000), Color(0xFFFFFFFF)}, {}};
         c.drawRect(Rect::fromLTWH(0, 0, 100, 100), p);
       },
       {{0, 50, 0xFF010101, 4}, {50, 50, 0xFF808080, 4}, {99, 50, 0xFFFEFEFE, 4}}},
      {"path",
       [](Canvas& c) {
         Path t;
         t.moveTo(10, 90);
         t.lineTo(50, 10);
         t.lineTo(90, 90);
         t.close();
         c.drawPath(t, Paint::fill(Color(kRed)));
       },
       {{50, 60, kRed}, {15, 20, kBg}, {85, 20, kBg}}},
  };
  for (const Case& k : cases) {
    QImage img = render(k.paint);
    for (const Probe& p : k.probes) {
      QRgb got = img.pixel(p.x, p.y);
      EXPECT_TRUE(near(got, p.argb, p.tolerance))
          << k.name << " at " << p.x << "," << p.y << ": got " << std::hex << got << ", want " << p.argb;
    }
  }
}

TEST(QtCanvas, WithoutAntiAliasingNoEdgePixelIsABlend) {
  testing::qtTestApp();
  auto blended = [](bool antiAlias) {
    QImage img = render([&](Canvas& c) {
      Paint p = Paint::fill(Color(kBlue));
      p.antiAlias = antiAlias;
      c.drawCircle({50, 50}, 20.3, p);
    });
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) != kBg && img.pixel(x, y) != kBlue;
    }
    return n;
  };
  EXPECT_GT(blended(true), 0);
  EXPECT_EQ(blended(false), 0);
}

TEST(QtCanvas, ShadowFallsOffOutsideItsShapeAndSpreadGrowsIt) {
  testing::qtTestApp();
  auto shadowAt = [](double spread, int x) {
    QImage img = render([&](Canvas& c) {
      BoxDecoration d;
      d.boxShadow = {{Color(0xFF000000), {0, 0}, 10, spread}};
      paintBoxDecoration(c, Rect::fromLTWH(30, 30, 40, 40), d);
    });
    return qRed(img.pixel(x, 50));  // white falls to black under the shadow
  };
  // Darkest inside, lighter step by step outwards, white far away.
  int inside = shadowAt(0, 50), edge = shadowAt(0, 70), out = shadowAt(0, 76), far = shadowAt(0, 95);
  EXPECT_LT(inside, 20);
  EXPECT_LT(inside, edge);
  EXPECT_LT(edge, out);
  EXPECT_LT(out, far);
  EXPECT_EQ(far, 255);
  EXPECT_GT(edge, 90);  // half way at the edge of the shape (give or take)
  EXPECT_LT(edge, 170);
  // A spread of 6 moves the falloff out by 6.
  EXPECT_NEAR(shadowAt(6, 76), edge, 12);
}

TEST(QtCanvas, ImagesAreDrawnFromTheStoreWithFit) {
  testing::qtTestApp();
  QImage src(10, 20, QImage::Format_ARGB32_Premultiplied);
  src.fill(QColor::fromRgba(kRed));
  ImageRef ref = QtImageStore::instance().add("test:red", src);
  QImage img = render([&](Canvas& c) { paintImage(c, Rect::fromLTWH(0, 0, 100, 50), ref, BoxFit::contain); });
  // Contained: 25 wide, centred.
  EXPECT_TRUE(near(img.pixel(50, 25), kRed));
  EXPECT_TRUE(near(img.pixel(30, 25), kBg));
  EXPECT_TRUE(near(img.pixel(70, 25), kBg));
}

TEST(QtCanvas, DevicePixelRatioScalesEverything) {
  testing::qtTestApp();
  QImage img = render([](Canvas& c) { c.drawRect(Rect::fromLTWH(10, 10, 10, 10), Paint::fill(Color(kRed))); }, 2);
  EXPECT_TRUE(near(img.pixel(21, 21), kRed));
  EXPECT_TRUE(near(img.pixel(39, 39), kRed));
  EXPECT_TRUE(near(img.pixel(41, 41), kBg));
}

TEST(QtCanvas, ARecordedSceneReplaysLikeTheCallsAndNestedPicturesShow) {
  testing::qtTestApp();
  auto inner = std::make_shared<RecordingCanvas>();
  inner->drawRect(Rect::fromLTWH(0, 0, 10, 10), Paint::fill(Color(kBlue)));
  RecordingCanvas scene;
  scene.drawRect(Rect::fromLTWH(0, 0, 50, 50), Paint::fill(Color(kRed)));
  scene.save();
  scene.translate(60, 0);
  scene.drawPicture(inner, {5, 5});
  scene.restore();
  QImage img = render([&](Canvas& c) { paintScene(static_cast<QtCanvas&>(c), scene); });
  EXPECT_TRUE(near(img.pixel(25, 25), kRed));
  EXPECT_TRUE(near(img.pixel(70, 10), kBlue));
  EXPECT_TRUE(near(img.pixel(64, 10), kBg));
  // A change to the nested picture shows on the next replay.
  inner->clear();
  inner->drawRect(Rect::fromLTWH(0, 0, 10, 10), Paint::fill(Color(kRed)));
  img = render([&](Canvas& c) { paintScene(static_cast<QtCanvas&>(c), scene); });
  EXPECT_TRUE(near(img.pixel(70, 10), kRed));
}

}  // namespace
}  // namespace corvane::ui
