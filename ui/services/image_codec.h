// The platform's image codec, as the application uses it: describe an
// encoded image, decode its first frame at a size, encode pixels as PNG.
// The backend installs its implementation; tests install a fake. Every
// operation may fail (ImageCodecError or any other exception) and may
// complete later (decoding runs off the UI thread).
//
//   ImageCodec* codec = installedImageCodec();
//   ImageDescription d = co_await codec->describe(bytes);
//   DecodedImage frame = co_await codec->decodeFirstFrame(bytes, d.width / 2, d.height / 2);
//   std::string png = co_await codec->encodePng(frame);
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "ui/foundation/future.h"

namespace corvane::ui {

class ImageCodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ImageDescription {
  int width = 0, height = 0;
  int frameCount = 1;
};

// Straight RGBA, 8 bits a channel, row by row.
struct DecodedImage {
  int width = 0, height = 0;
  std::shared_ptr<const std::string> rgba;
};

class ImageCodec {
 public:
  virtual ~ImageCodec() = default;
  virtual Future<ImageDescription> describe(std::shared_ptr<const std::string> bytes) = 0;
  virtual Future<DecodedImage> decodeFirstFrame(std::shared_ptr<const std::string> bytes, int width, int height) = 0;
  // Empty when the pixels could not be encoded.
  virtual Future<std::string> encodePng(DecodedImage image) = 0;
};

// The installed codec (null until a backend installs one).
ImageCodec* installedImageCodec();
// `codec` must outlive its use; null uninstalls.
void installImageCodec(ImageCodec* codec);

}  // namespace corvane::ui
