// PNG through the Windows Imaging Component: device-independent bitmaps and
// WIC bitmaps encoded as PNG, and PNG bytes decoded to top-down 32-bit
// BGRA pixels (straight alpha). COM must be initialised on the thread; each
// call makes and releases its own imaging factory.
//
//   std::optional<std::vector<uint8_t>> png = DibToPng(data, size);
//   std::optional<BgraImage> image = DecodePngToBgra(png->data(), png->size());
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane::runner {

// Decoded or converted images are refused above this many pixels.
inline constexpr uint64_t kMaxImagePixels = 67108864;
// The encoder's output is refused above this many bytes.
inline constexpr uint64_t kMaxEncodedPngBytes = 536870912;

struct BgraImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // rows top-down, width * 4 bytes each
};

// A CF_DIB or CF_DIBV5 block: 24-bit or 32-bit BI_RGB, or 32-bit
// BI_BITFIELDS with the 00FF0000/0000FF00/000000FF masks; anything else,
// or a block too short for what its header says, gives none. A 32-bit
// image whose alpha bytes are all 0 is taken as opaque.
std::optional<std::vector<uint8_t>> DibToPng(const uint8_t* data, size_t size);
// A GDI bitmap, its alpha ignored.
std::optional<std::vector<uint8_t>> HbitmapToPng(HBITMAP bitmap);
// Top-down BGRA pixels as PNG.
std::optional<std::vector<uint8_t>> BgraToPng(const BgraImage& image);
// The first frame of PNG bytes; none when they do not decode, are empty or
// too large.
std::optional<BgraImage> DecodePngToBgra(const uint8_t* data, size_t size);

}  // namespace corvane::runner
