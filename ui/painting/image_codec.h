// The image codec: decodes PNG, JPEG, WebP and GIF bytes (optionally to a
// target size), encodes PNG, and draws SVG pictures and icons at a size.
// Decoded images are kept by the backend under the id given and drawn
// through their ImageRef.
//
//   DecodedImage d = codec.decode("avatar:7", bytes, {.width = 64});
//   canvas.drawImageRect(d.image, ...);
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/painting/canvas.h"

namespace corvane::ui {

class ImageDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TargetSize {
  std::optional<int> width{}, height{};  // one alone keeps the aspect ratio
};

struct DecodedImage {
  ImageRef image{};
  int frameCount = 1;  // animated GIF and WebP have more
};

class ImageCodec {
 public:
  virtual ~ImageCodec() = default;
  // Fails with ImageDecodeError when the bytes hold no image it reads.
  virtual DecodedImage decode(const std::string& id, const std::vector<uint8_t>& bytes, TargetSize target = {}) = 0;
  // PNG bytes of an image decoded earlier; ImageDecodeError when unknown.
  virtual std::vector<uint8_t> encodePng(const ImageRef& image) = 0;
  // An SVG document drawn at `width` x `height` pixels.
  virtual ImageRef renderSvg(const std::string& id, const std::vector<uint8_t>& svg, int width, int height) = 0;
};

}  // namespace corvane::ui
