#include "ui/qt/qt_plugins.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "ui/foundation/fake_loop.h"
#include "ui/services/asset_bundle.h"
#include "ui/qt/qt_image_store.h"
#include "ui/qt/qt_test_support.h"

namespace corvane::ui {
namespace {

std::vector<uint8_t> encoded(const QImage& img, const char* format) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buf, format)) << format;
  return std::vector<uint8_t>(out.begin(), out.end());
}

// A 1x1 GIF of two frames (black, then white), written out by hand: Qt
// reads GIF but does not write it.
std::vector<uint8_t> twoFrameGif() {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
  for (uint8_t index : {0, 1}) {
    std::vector<uint8_t> frame = {0x21, 0xF9, 4, 0, 10, 0, 0, 0,              // 0.1 s
                                  0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,           // 1x1 at 0,0
                                  2, 2, uint8_t(index == 0 ? 0x44 : 0x4C), 1, 0};  // LZW: one pixel
    g.insert(g.end(), frame.begin(), frame.end());
  }
  g.push_back(0x3B);
  return g;
}

TEST(QtImageCodec, DecodesEachFormatToTheTargetSizeWithItsFrameCount) {
  testing::qtTestApp();
  QtImageCodec codec;
  QImage src(40, 20, QImage::Format_RGB32);
  src.fill(QColor(255, 0, 0));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    TargetSize target;
    int width, height, frames;
  };
  const std::vector<Case> cases = {
      {"png", encoded(src, "PNG"), {}, 40, 20, 1},
      {"jpeg", encoded(src, "JPEG"), {.width = 20}, 20, 10, 1},
      {"webp", encoded(src, "WEBP"), {.height = 5}, 10, 5, 1},
      {"gif", twoFrameGif(), {}, 1, 1, 2},
  };
  for (const Case& c : cases) {
    DecodedImage d = codec.decode(std::string("test:") + c.name, c.bytes, c.target);
    EXPECT_EQ(d.image.width, c.width) << c.name;
    EXPECT_EQ(d.image.height, c.height) << c.name;
    EXPECT_EQ(d.frameCount, c.frames) << c.name;
    ASSERT_NE(QtImageStore::instance().find(d.image.id), nullptr) << c.name;
  }
  EXPECT_THROW(codec.decode("test:junk", {1, 2, 3, 4}), ImageDecodeError);
}

TEST(QtImageCodec, EncodesPngThatDecodesToTheSamePixels) {
  testing::qtTestApp();
  QtImageCodec codec;
  QImage src(3, 2, QImage::Format_ARGB32_Premultiplied);
  src.fill(QColor(0, 128, 255));
  ImageRef ref = QtImageStore::instance().add("test:src", src);
  std::vector<uint8_t> png = codec.encodePng(ref);
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  DecodedImage back = codec.decode("test:back", png);
  EXPECT_EQ(QtImageStore::instance().find(back.image.id)->pixel(2, 1), src.pixel(2, 1));
  EXPECT_THROW(codec.encodePng({"test:none", 1, 1}), ImageDecodeError);
}

TEST(QtImageCodec, DrawsSvgAtTheSizeAsked) {
  testing::qtTestApp();
  QtImageCodec codec;
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">)"
                    R"(<rect x="0" y="0" width="5" height="10" fill="#ff0000"/></svg>)";
  ImageRef ref = codec.renderSvg("test:svg", std::vector<uint8_t>(svg.begin(), svg.end()), 40, 40);
  EXPECT_EQ(ref.width, 40);
  const QImage* img = QtImageStore::instance().find(ref.id);
  ASSERT_NE(img, nullptr);
  EXPECT_TRUE(testing::near(img->pixel(10, 20), 0xFFFF0000));
  EXPECT_EQ(qAlpha(img->pixel(30, 20)), 0);
  EXPECT_THROW(codec.renderSvg("test:bad", {'x'}, 4, 4), ImageDecodeError);
}

TEST(QtImageCodec, DrawsTheShippedIcons) {
  QtImageCodec codec;
  FileAssetBundle bundle(CORVANE_SOURCE_DIR);
  for (const char* name : {"git-pull-request", "git-pull-request-draft", "git-pull-request-closed", "git-merge"}) {
    const std::string key = std::string("assets/octicons/") + name + ".svg";
    ImageRef ref = codec.renderSvg(key, bundle.load(key), 32, 32);
    const QImage* img = QtImageStore::instance().find(ref.id);
    ASSERT_NE(img, nullptr) << name;
    int left = 0, right = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        if (qAlpha(img->pixel(x, y)) > 128) (x < 16 ? left : right)++;
      }
    }
    // Both the branch on the left and the pull request on the right are drawn.
    EXPECT_GT(left, 20) << name;
    EXPECT_GT(right, 20) << name;
    if (const char* dump = std::getenv("CORVANE_ICON_DUMP")) img->save(QString(dump) + "/" + name + ".png");
  }
}

TEST(QtWindowControl, AppliesTheWindowOptions) {
  testing::qtTestApp();
  FakeLoop loop;
  QWindow window;
  QtWindowControl control(window);
  control.ensureInitialized();
  control.waitUntilReadyToShow({.width = 640, .height = 400, .minWidth = 320, .minHeight = 200, .center = true,
                                .title = "Corvane", .hiddenTitleBar = true});
  EXPECT_EQ(window.size(), QSize(640, 400));
  EXPECT_EQ(window.minimumSize(), QSize(320, 200));
  EXPECT_EQ(window.title(), "Corvane");
  EXPECT_TRUE(window.flags() & Qt::FramelessWindowHint);
  control.show();
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(control.isMinimized().value());
}

// The window outlives its control: a state change after that reaches
// nothing of the control's.
TEST(QtWindowControl, TellsOfStateChangesWhileItLives) {
  testing::qtTestApp();
  FakeLoop loop;
  QWindow window;
  int changes = 0;
  {
    QtWindowControl control(window);
    ListenerSubscription sub(*control.stateChanges(), [&] { ++changes; });
    window.setWindowStates(Qt::WindowMaximized);
    EXPECT_EQ(changes, 1);
  }
  window.setWindowStates(Qt::WindowNoState);
  EXPECT_EQ(changes, 1);
}

TEST(QtUrlLauncher, RefusesWhatIsNotAWebAddress) {
  testing::qtTestApp();
  FakeLoop loop;
  QtUrlLauncher urls;
  EXPECT_FALSE(urls.openUrl("file:///etc/passwd").value());
}

}  // namespace
}  // namespace corvane::ui
