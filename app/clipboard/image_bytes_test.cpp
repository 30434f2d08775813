#include "app/clipboard/image_bytes.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <filesystem>
#include <fstream>

#include "ui/foundation/fake_loop.h"
#include "ui/qt/qt_plugins.h"
#include "ui/qt/qt_test_support.h"

namespace corvane {
namespace {

std::vector<uint8_t> bytesOf(std::initializer_list<int> values) { return {values.begin(), values.end()}; }
std::vector<uint8_t> textBytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(ImageBytesTest, RecognisesImagesByTheirSignatures) {
  const std::vector<uint8_t> png = bytesOf({137, 80, 78, 71, 13, 10, 26, 10});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool image;
    bool png;
  } cases[] = {
      {"png signature alone", png, true, true},
      {"seven bytes of it", {png.begin(), png.begin() + 7}, false, false},
      {"jpeg", bytesOf({0xFF, 0xD8, 0xFF}), true, false},
      {"jpeg too short", bytesOf({0xFF, 0xD8}), false, false},
      {"gif87a", textBytes("GIF87a"), true, false},
      {"gif89a", textBytes("GIF89a"), true, false},
      {"bmp letters alone", textBytes("BM"), true, false},
      {"webp", textBytes(std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16)), true, false},
      {"wave", textBytes(std::string_view("RIFF\x10\0\0\0WAVEfmt ", 16)), false, false},
      {"webp cut at 11 bytes", textBytes(std::string_view("RIFF\x10\0\0\0WEB", 11)), false, false},
      {"text", textBytes("hello world"), false, false},
      {"empty", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(looksLikeImage(c.bytes), c.image);
    EXPECT_EQ(isPng(c.bytes), c.png);
  }
}

TEST(ImageBytesTest, PastedTextWinsUnlessItIsOneWebAddressOrEmpty) {
  struct Case {
    std::optional<std::string> text;
    bool wins;
  } cases[] = {
      {std::nullopt, false},
      {"", false},
      {"  \n ", false},
      {"https://example.com/a?b=c", false},
      {"  http://example.com  ", false},
      {"see https://example.com", true},
      {"https://example.com and more", true},
      {"https://", true},
      {"ftp://example.com", true},
      {"plain words", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>"));
    EXPECT_EQ(pastedTextWins(c.text), c.wins);
  }
}

std::vector<uint8_t> encoded(const QImage& image, const char* format) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 100);
  return {out.begin(), out.end()};
}

TEST(ImageBytesTest, EnsurePngKeepsPngAndReencodesOtherImages) {
  ui::testing::qtTestApp();
  FakeLoop loop;
  ui::QtImageCodec codec;
  QImage red(8, 6, QImage::Format_RGB32);
  red.fill(QColor(200, 30, 30));

  auto fromJpeg = ensurePngBytes(encoded(red, "JPG"), &codec);
  auto notImage = ensurePngBytes(textBytes("not an image at all"), &codec);
  const std::vector<uint8_t> png = encoded(red, "PNG");
  auto fromPng = ensurePngBytes(png, nullptr);
  loop.runUntilIdle();

  ASSERT_TRUE(fromJpeg.value().has_value());
  const std::vector<uint8_t>& converted = *fromJpeg.value();
  ASSERT_TRUE(isPng(converted));
  QImage back;
  ASSERT_TRUE(back.loadFromData(converted.data(), static_cast<int>(converted.size()), "PNG"));
  EXPECT_EQ(back.size(), red.size());
  EXPECT_TRUE(ui::testing::near(back.pixel(4, 3), 0xFFC81E1E, 12));
  EXPECT_EQ(notImage.value(), std::nullopt);
  EXPECT_EQ(fromPng.value(), png);
}

class CopiedFilesTest : public ::testing::Test {
 protected:
  CopiedFilesTest() {
    dir = std::filesystem::temp_directory_path() /
          ("corvane-copied-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~CopiedFilesTest() override { std::filesystem::remove_all(dir); }
  std::string file(const std::string& name, uint64_t size) {
    std::string path = (dir / name).string();
    std::ofstream out(path, std::ios::binary);
    out << std::string(size, 'x');
    return path;
  }
  CopiedFiles read(std::vector<std::string> paths) {
    auto f = readCopiedFiles(std::move(paths));
    loop.runUntilIdle();
    return f.value();
  }

  FakeLoop loop;
  std::filesystem::path dir;
};

TEST_F(CopiedFilesTest, SmallFilesAreReadLargerOnesGoByPathFoldersAreSkipped) {
  std::filesystem::create_directories(dir / "folder");
  const std::string limit = file("limit.bin", kCopiedFileReadLimit);
  const std::string over = file("over.bin", kCopiedFileReadLimit + 1);
  std::filesystem::create_symlink(limit, dir / "link.bin");
  CopiedFiles got = read({(dir / "folder").string(), limit, over, (dir / "missing").string()});
  ASSERT_EQ(got.files.size(), 1u);
  EXPECT_EQ(got.files[0].name, "limit.bin");
  EXPECT_EQ(got.files[0].bytes.size(), kCopiedFileReadLimit);
  ASSERT_EQ(got.onDisk.size(), 1u);
  EXPECT_EQ(got.onDisk[0].name, "over.bin");
  EXPECT_EQ(got.onDisk[0].path, over);
  EXPECT_EQ(got.onDisk[0].size, kCopiedFileReadLimit + 1);
  EXPECT_TRUE(got.tooLarge.empty());

  CopiedFiles linked = read({(dir / "link.bin").string()});
  ASSERT_EQ(linked.files.size(), 1u);
  EXPECT_EQ(linked.files[0].name, "link.bin");
}

TEST_F(CopiedFilesTest, TheBytesReadForOnePasteStopAtTheLimit) {
  const std::string a = file("a.bin", 12 * 1024 * 1024);
  const std::string b = file("b.bin", 12 * 1024 * 1024);
  const std::string c = file("c.bin", 8 * 1024 * 1024);
  CopiedFiles got = read({a, b, c});
  ASSERT_EQ(got.files.size(), 2u);
  EXPECT_EQ(got.files[0].name, "a.bin");
  EXPECT_EQ(got.files[1].name, "c.bin");  // 12 + 8 MiB fit exactly
  EXPECT_EQ(got.tooLarge, std::vector<std::string>{"b.bin"});
}

}  // namespace
}  // namespace corvane
