#include "app/clipboard/image_bytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace corvane {

namespace {

bool startsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> prefix, std::size_t offset = 0) {
  if (bytes.size() < offset + prefix.size()) return false;
  std::size_t i = offset;
  for (uint8_t b : prefix)
    if (bytes[i++] != b) return false;
  return true;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool isPng(std::span<const uint8_t> bytes) { return startsWith(bytes, {137, 80, 78, 71, 13, 10, 26, 10}); }

bool looksLikeImage(std::span<const uint8_t> bytes) {
  return isPng(bytes) || startsWith(bytes, {0xFF, 0xD8, 0xFF}) || startsWith(bytes, {'G', 'I', 'F', '8'}) ||
         startsWith(bytes, {'B', 'M'}) ||
         (bytes.size() >= 12 && startsWith(bytes, {'R', 'I', 'F', 'F'}) && startsWith(bytes, {'W', 'E', 'B', 'P'}, 8));
}

Future<std::optional<std::vector<uint8_t>>> ensurePngBytes(std::vector<uint8_t> bytes, ui::ImageCodec* codec) {
  if (isPng(bytes)) co_return bytes;
  if (!codec) co_return std::nullopt;
  try {
    // One id for every conversion: each replaces the previous decoded frame.
    ui::DecodedImage decoded = codec->decode("clipboard-png-conversion", bytes);
    std::vector<uint8_t> png = codec->encodePng(decoded.image);
    if (png.empty()) co_return std::nullopt;
    co_return png;
  } catch (...) {
    co_return std::nullopt;
  }
}

Future<CopiedFiles> readCopiedFiles(std::vector<std::string> paths) {
  namespace fs = std::filesystem;
  CopiedFiles out;
  uint64_t readTotal = 0;
  for (const std::string& path : paths) {
    std::error_code ec;
    const std::string name = fs::path(path).filename().string();
    if (!fs::is_regular_file(path, ec) || ec) continue;
    const uint64_t size = fs::file_size(path, ec);
    if (ec) continue;
    if (size > kCopiedFileReadLimit) {
      out.onDisk.push_back({name, path, size});
      continue;
    }
    if (readTotal + size > kCopiedFileReadLimit) {
      out.tooLarge.push_back(name);
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.size() > kCopiedFileReadLimit) continue;
    readTotal += bytes.size();
    out.files.push_back({std::move(bytes), name});
  }
  co_return out;
}

bool pastedTextWins(const std::optional<std::string>& text) {
  if (!text) return false;
  std::string_view t = *text;
  while (!t.empty() && isSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && isSpace(t.back())) t.remove_suffix(1);
  if (t.empty()) return false;
  std::string_view rest;
  if (t.starts_with("http://")) {
    rest = t.substr(7);
  } else if (t.starts_with("https://")) {
    rest = t.substr(8);
  } else {
    return true;
  }
  if (rest.empty()) return true;
  for (char c : rest)
    if (isSpace(c)) return true;
  return false;
}

}  // namespace corvane
