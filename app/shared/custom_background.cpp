#include "app/shared/custom_background.h"

#include <cmath>
#include <filesystem>

#include "app/core/text_units.h"

namespace corvane {
namespace {

const char* kWrongType = "Use a PNG, JPEG or WebP image.";
const char* kTooLarge = "Images must be 20 MB or smaller.";
const char* kUnreadable = "Couldn’t read that file.";
const char* kUndecodable = "That image couldn’t be opened.";
const char* kUnsaved = "Couldn’t save a copy of that image.";

std::string join(const std::string& dir, const std::string& name) { return (std::filesystem::path(dir) / name).string(); }

int scaled(int side, double scale) { return std::max(1, int(std::lround(side * scale))); }

}  // namespace

Future<std::string> importCustomBackground(std::string source, std::string directory, BackgroundSeams seams) {
  FileSystem& fs = *seams.fileSystem;
  std::string ext = toLowerAscii(std::filesystem::path(source).extension().string());
  if (!ext.empty()) ext.erase(0, 1);
  if (ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "webp") throw CustomBackgroundError(kWrongType);

  std::shared_ptr<const std::string> bytes;
  try {
    std::optional<uint64_t> length = fs.fileSize(source);
    if (!length) throw CustomBackgroundError(kUnreadable);
    if (*length > kMaxBackgroundBytes) throw CustomBackgroundError(kTooLarge);
    std::optional<std::string> read = fs.readFile(source);
    if (!read) throw CustomBackgroundError(kUnreadable);
    bytes = std::make_shared<const std::string>(std::move(*read));
  } catch (const CustomBackgroundError&) {
    throw;
  } catch (const FileSystemError&) {
    throw CustomBackgroundError(kUnreadable);
  }

  std::string out;
  bool opened = false;
  // The decoded frames are the backend's; each import replaces the last.
  const std::string id = "custom-background-import";
  try {
    if (ui::ImageCodec* codec = seams.codec) {
      const std::vector<uint8_t> data(bytes->begin(), bytes->end());
      ui::DecodedImage full = codec->decode(id, data);
      const int longest = std::max(full.image.width, full.image.height);
      const double scale = longest <= kMaxBackgroundSide ? 1.0 : double(kMaxBackgroundSide) / longest;
      ui::DecodedImage frame =
          scale == 1 ? full : codec->decode(id, data, {scaled(full.image.width, scale), scaled(full.image.height, scale)});
      if (scale != 1 || full.frameCount != 1) {
        std::vector<uint8_t> png = codec->encodePng(frame.image);
        out.assign(png.begin(), png.end());
        ext = "png";
        opened = !out.empty();
      } else {
        out = *bytes;
        if (ext == "jpeg") ext = "jpg";
        opened = true;
      }
    }
  } catch (const std::exception&) {
    opened = false;
  }
  if (!opened) throw CustomBackgroundError(kUndecodable);

  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(seams.clock->wallNow().time_since_epoch()).count();
  std::string name = "custom-" + std::to_string(micros) + "." + ext;
  try {
    fs.createDirectories(directory);
    std::string partial = join(directory, name + ".partial");
    fs.remove(partial);
    fs.appendFile(partial, out, /*durable=*/true);
    fs.rename(partial, join(directory, name));
  } catch (const FileSystemError&) {
    throw CustomBackgroundError(kUnsaved);
  }
  co_return name;
}

void pruneCustomBackgrounds(const std::string& directory, PruneOptions options, FileSystem& fs) {
  std::vector<std::string> names;
  try {
    if (!fs.isDirectory(directory)) return;
    names = fs.list(directory);
  } catch (const FileSystemError&) {
    return;
  }
  for (const std::string& n : names) {
    if (options.keep && n == *options.keep) continue;
    try {
      std::string path = join(directory, n);
      if (fs.isFile(path)) fs.remove(path);
    } catch (const FileSystemError&) {
    }
  }
}

}  // namespace corvane
