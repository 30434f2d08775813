#include <initguid.h>

#include "runner/wic_png.h"

#include <wincodec.h>

#include <cstring>

#include "runner/com_ref.h"

namespace corvane::runner {

namespace {

bool CreateImagingFactory(ComRef<IWICImagingFactory>& factory) {
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    factory.out()));
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The source as 32bppBGRA, straight alpha, with no dithering or palette.
bool ConvertToBgra(IWICImagingFactory* factory, IWICBitmapSource* source, ComRef<IWICFormatConverter>& converter) {
  return SUCCEEDED(factory->CreateFormatConverter(converter.typed())) &&
         SUCCEEDED(converter->Initialize(source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                         WICBitmapPaletteTypeCustom));
}

std::optional<std::vector<uint8_t>> EncodeBitmapAsPng(IWICImagingFactory* factory, IWICBitmapSource* source) {
  ComRef<IWICFormatConverter> converter;
  if (!ConvertToBgra(factory, source, converter)) return std::nullopt;
  UINT width = 0;
  UINT height = 0;
  if (FAILED(converter->GetSize(&width, &height))) return std::nullopt;

  ComRef<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.typed()))) return std::nullopt;
  ComRef<IWICBitmapEncoder> encoder;
  if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.typed())) ||
      FAILED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache))) {
    return std::nullopt;
  }
  ComRef<IWICBitmapFrameEncode> frame;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  if (FAILED(encoder->CreateNewFrame(frame.typed(), nullptr)) || FAILED(frame->Initialize(nullptr)) ||
      FAILED(frame->SetSize(width, height)) || FAILED(frame->SetPixelFormat(&format)) ||
      FAILED(frame->WriteSource(converter.p, nullptr)) || FAILED(frame->Commit()) || FAILED(encoder->Commit())) {
    return std::nullopt;
  }

  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > kMaxEncodedPngBytes) return std::nullopt;
  std::vector<uint8_t> png(static_cast<size_t>(stat.cbSize.QuadPart));
  LARGE_INTEGER start{};
  ULONG read = 0;
  if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
      FAILED(stream->Read(png.data(), static_cast<ULONG>(png.size()), &read)) || read != png.size()) {
    return std::nullopt;
  }
  return png;
}

std::optional<std::vector<uint8_t>> EncodePixels(IWICImagingFactory* factory, const BgraImage& image) {
  ComRef<IWICBitmap> bitmap;
  if (FAILED(factory->CreateBitmapFromMemory(image.width, image.height, GUID_WICPixelFormat32bppBGRA,
                                             image.width * 4, static_cast<UINT>(image.pixels.size()),
                                             const_cast<BYTE*>(image.pixels.data()), bitmap.typed()))) {
    return std::nullopt;
  }
  return EncodeBitmapAsPng(factory, bitmap.p);
}

}  // namespace

std::optional<std::vector<uint8_t>> DibToPng(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 40) return std::nullopt;
  const uint32_t headerSize = Le32(data);
  if (headerSize < 40 || headerSize > size) return std::nullopt;
  const int32_t width = static_cast<int32_t>(Le32(data + 4));
  const int32_t height = static_cast<int32_t>(Le32(data + 8));
  const uint16_t planes = static_cast<uint16_t>(data[12] | (data[13] << 8));
  const uint16_t bits = static_cast<uint16_t>(data[14] | (data[15] << 8));
  const uint32_t compression = Le32(data + 16);
  const uint32_t colours = Le32(data + 32);
  if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1) return std::nullopt;
  const bool accepted = (bits == 24 && compression == BI_RGB) || (bits == 32 && compression == BI_RGB) ||
                        (bits == 32 && compression == BI_BITFIELDS);
  if (!accepted) return std::nullopt;

  uint64_t offset = headerSize;
  if (compression == BI_BITFIELDS) {
    const uint8_t* masks = data + 40;
    if (headerSize < 108) {
      if (size < uint64_t{headerSize} + 12) return std::nullopt;
      masks = data + headerSize;
      offset += 12;
    }
    if (Le32(masks) != 0x00FF0000 || Le32(masks + 4) != 0x0000FF00 || Le32(masks + 8) != 0x000000FF) {
      return std::nullopt;
    }
  }
  offset += uint64_t{colours} * 4;

  const uint64_t rows = height < 0 ? uint64_t(-int64_t{height}) : uint64_t(height);
  const uint64_t columns = uint64_t(width);
  if (columns * rows > kMaxImagePixels) return std::nullopt;
  const uint64_t stride = (bits * columns + 31) / 32 * 4;
  if (offset + stride * rows > size) return std::nullopt;

  BgraImage image{static_cast<uint32_t>(columns), static_cast<uint32_t>(rows), {}};
  image.pixels.resize(static_cast<size_t>(columns * rows * 4));
  bool anyAlpha = false;
  for (uint64_t i = 0; i < rows; ++i) {
    const uint64_t source = height > 0 ? rows - 1 - i : i;
    const uint8_t* in = data + offset + source * stride;
    uint8_t* out = image.pixels.data() + i * columns * 4;
    for (uint64_t x = 0; x < columns; ++x) {
      if (bits == 32) {
        std::memcpy(out + x * 4, in + x * 4, 4);
        anyAlpha = anyAlpha || in[x * 4 + 3] != 0;
      } else {
        std::memcpy(out + x * 4, in + x * 3, 3);
        out[x * 4 + 3] = 255;
      }
    }
  }
  if (bits == 32 && !anyAlpha) {
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  }

  ComRef<IWICImagingFactory> factory;
  if (!CreateImagingFactory(factory)) return std::nullopt;
  return EncodePixels(factory.p, image);
}

std::optional<std::vector<uint8_t>> HbitmapToPng(HBITMAP bitmap) {
  if (bitmap == nullptr) return std::nullopt;
  ComRef<IWICImagingFactory> factory;
  if (!CreateImagingFactory(factory)) return std::nullopt;
  ComRef<IWICBitmap> wic;
  if (FAILED(factory->CreateBitmapFromHBITMAP(bitmap, nullptr, WICBitmapIgnoreAlpha, wic.typed()))) return std::nullopt;
  return EncodeBitmapAsPng(factory.p, wic.p);
}

std::optional<std::vector<uint8_t>> BgraToPng(const BgraImage& image) {
  if (image.width == 0 || image.height == 0 || uint64_t{image.width} * image.height > kMaxImagePixels ||
      image.pixels.size() != size_t{image.width} * image.height * 4) {
    return std::nullopt;
  }
  ComRef<IWICImagingFactory> factory;
  if (!CreateImagingFactory(factory)) return std::nullopt;
  return EncodePixels(factory.p, image);
}

std::optional<BgraImage> DecodePngToBgra(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 8 || size > 0xFFFFFFFFu) return std::nullopt;
  ComRef<IWICImagingFactory> factory;
  if (!CreateImagingFactory(factory)) return std::nullopt;
  ComRef<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.typed())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size)))) {
    return std::nullopt;
  }
  ComRef<IWICBitmapDecoder> decoder;
  ComRef<IWICBitmapFrameDecode> frame;
  ComRef<IWICFormatConverter> converter;
  if (FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, decoder.typed())) ||
      FAILED(decoder->GetFrame(0, frame.typed())) || !ConvertToBgra(factory.p, frame.p, converter)) {
    return std::nullopt;
  }
  UINT width = 0;
  UINT height = 0;
  if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 ||
      uint64_t{width} * height > kMaxImagePixels) {
    return std::nullopt;
  }
  BgraImage image{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.pixels.size()), image.pixels.data()))) {
    return std::nullopt;
  }
  return image;
}

}  // namespace corvane::runner
