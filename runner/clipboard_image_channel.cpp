#include "runner/clipboard_image_channel.h"

#include <shellapi.h>

#include <cstring>

#include "runner/utils.h"
#include "runner/wic_png.h"

namespace corvane::runner {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

bool StartsWithPngSignature(const uint8_t* data, size_t size) {
  return size >= 8 && std::memcmp(data, kPngSignature, 8) == 0;
}

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Opens the clipboard, trying 5 times 10 ms apart while another program holds it.
bool OpenClipboardWithRetry(HWND owner) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(10);
  }
  return false;
}

// Closes the clipboard when it goes out of scope.
struct OpenedClipboard {
  bool open;
  explicit OpenedClipboard(HWND owner) : open(OpenClipboardWithRetry(owner)) {}
  ~OpenedClipboard() {
    if (open) CloseClipboard();
  }
};

}  // namespace

std::vector<uint8_t> TrimPngAtIend(const uint8_t* data, size_t size) {
  size_t length = size;
  if (size >= 20) {
    size_t offset = 8;
    while (true) {
      const size_t chunk = BigEndian32(data + offset);
      if (chunk > size - offset - 12) break;
      const size_t end = offset + 12 + chunk;
      if (std::memcmp(data + offset + 4, "IEND", 4) == 0) {
        length = end;
        break;
      }
      if (offset + chunk + 24 > size) break;
      offset = end;
    }
  }
  return std::vector<uint8_t>(data, data + length);
}

std::optional<std::vector<uint8_t>> ReadClipboardPng(HWND owner) {
  OpenedClipboard clipboard(owner);
  if (!clipboard.open) return std::nullopt;
  for (const wchar_t* name : {L"PNG", L"image/png"}) {
    const UINT format = RegisterClipboardFormatW(name);
    if (format == 0 || !IsClipboardFormatAvailable(format)) continue;
    HANDLE handle = GetClipboardData(format);
    if (handle == nullptr) continue;
    const auto* data = static_cast<const uint8_t*>(GlobalLock(handle));
    if (data == nullptr) continue;
    const size_t size = GlobalSize(handle);
    std::optional<std::vector<uint8_t>> png;
    if (size > 8 && StartsWithPngSignature(data, size)) png = TrimPngAtIend(data, size);
    GlobalUnlock(handle);
    if (png) return png;
  }
  for (UINT format : {UINT{CF_DIBV5}, UINT{CF_DIB}}) {
    if (!IsClipboardFormatAvailable(format)) continue;
    HANDLE handle = GetClipboardData(format);
    if (handle == nullptr) continue;
    const auto* data = static_cast<const uint8_t*>(GlobalLock(handle));
    if (data == nullptr) continue;
    auto png = DibToPng(data, GlobalSize(handle));
    GlobalUnlock(handle);
    if (png) return png;
  }
  if (IsClipboardFormatAvailable(CF_BITMAP)) return HbitmapToPng(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)));
  return std::nullopt;
}

std::vector<std::string> ReadClipboardFilePaths(HWND owner) {
  std::vector<std::string> paths;
  OpenedClipboard clipboard(owner);
  if (!clipboard.open || !IsClipboardFormatAvailable(CF_HDROP)) return paths;
  auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  if (drop == nullptr) return paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    if (length == 0) continue;
    std::wstring path(length + 1, L'\0');
    DragQueryFileW(drop, i, path.data(), length + 1);
    path.resize(length);
    paths.push_back(WideToUtf8(path.c_str()));
  }
  return paths;
}

namespace {

// The decoded image as a CF_DIBV5 block: the 124-byte header, then the rows
// bottom-up, straight alpha.
void FillDibV5(uint8_t* block, const BgraImage& image) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(BITMAPV5HEADER);
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = static_cast<LONG>(image.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5SizeImage = image.width * image.height * 4;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  header.bV5CSType = 0x73524742;  // LCS_sRGB
  header.bV5Intent = LCS_GM_IMAGES;
  std::memcpy(block, &header, sizeof header);
  const size_t row = size_t{image.width} * 4;
  for (uint32_t i = 0; i < image.height; ++i) {
    std::memcpy(block + sizeof header + size_t{image.height - 1 - i} * row, image.pixels.data() + i * row, row);
  }
}

}  // namespace

bool WriteClipboardPng(HWND owner, const std::vector<uint8_t>& png) {
  if (png.size() < 8 || png.size() > 0xFFFFFFFFu || !StartsWithPngSignature(png.data(), png.size())) return false;
  const std::optional<BgraImage> image = DecodePngToBgra(png.data(), png.size());
  if (!image) return false;

  HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPV5HEADER) + image->pixels.size());
  HGLOBAL bytes = GlobalAlloc(GMEM_MOVEABLE, png.size());
  void* dibData = dib ? GlobalLock(dib) : nullptr;
  void* bytesData = bytes ? GlobalLock(bytes) : nullptr;
  if (dibData == nullptr || bytesData == nullptr) {
    if (dibData) GlobalUnlock(dib);
    if (bytesData) GlobalUnlock(bytes);
    if (dib) GlobalFree(dib);
    if (bytes) GlobalFree(bytes);
    return false;
  }
  FillDibV5(static_cast<uint8_t*>(dibData), *image);
  std::memcpy(bytesData, png.data(), png.size());
  GlobalUnlock(dib);
  GlobalUnlock(bytes);

  OpenedClipboard clipboard(owner);
  if (!clipboard.open || !EmptyClipboard()) {
    GlobalFree(dib);
    GlobalFree(bytes);
    return false;
  }
  // A block the clipboard took belongs to it; one it refused is ours to free.
  bool both = true;
  const UINT format = RegisterClipboardFormatW(L"PNG");
  if (format == 0 || SetClipboardData(format, bytes) == nullptr) {
    GlobalFree(bytes);
    both = false;
  }
  if (SetClipboardData(CF_DIBV5, dib) == nullptr) {
    GlobalFree(dib);
    both = false;
  }
  return both;
}

ClipboardImageChannel::ClipboardImageChannel(BinaryMessenger* messenger, HWND owner)
    : channel_(messenger, "corvane/clipboard_image"), owner_(owner) {
  channel_.SetHandler([this](const ui::MethodCall& call, MethodReply reply) { HandleClipboardImageCall(call, reply); });
}

ClipboardImageChannel::~ClipboardImageChannel() { channel_.SetHandler(nullptr); }

void ClipboardImageChannel::HandleClipboardImageCall(const ui::MethodCall& call, const MethodReply& reply) {
  if (call.method == "readImagePng") {
    auto png = ReadClipboardPng(owner_);
    reply.Success(png ? ui::EncodableValue(std::move(*png)) : ui::EncodableValue());
  } else if (call.method == "readFilePaths") {
    ui::EncodableList list;
    for (std::string& path : ReadClipboardFilePaths(owner_)) list.emplace_back(std::move(path));
    reply.Success(list);
  } else if (call.method == "writeImagePng") {
    const auto* bytes = call.arguments.get<std::vector<uint8_t>>();
    if (bytes == nullptr) {
      reply.Error("INVALID_ARGUMENT", "expected PNG bytes");
      return;
    }
    reply.Success(ui::EncodableValue(WriteClipboardPng(owner_, *bytes)));
  } else {
    reply.NotImplemented();
  }
}

}  // namespace corvane::runner
