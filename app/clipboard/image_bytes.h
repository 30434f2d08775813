// Recognising images by their first bytes, converting them to PNG, turning
// copied file paths into attachments, and choosing between pasted text and
// a pasted image or file.
//
//   if (looksLikeImage(bytes)) attach(co_await ensurePngBytes(bytes, &codec));
//   CopiedFiles copied = co_await readCopiedFiles(paths);
//   if (pastedTextWins(text)) insert(*text);
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/foundation/future.h"
#include "ui/painting/image_codec.h"

namespace corvane {

// One copied file's bytes are read up to this size; the bytes read for one
// paste, all files together, stop at it too.
inline constexpr uint64_t kCopiedFileReadLimit = 20971520;  // 20 MiB

// PNG, JPEG, GIF, BMP or WebP by signature; shorter inputs never match.
bool looksLikeImage(std::span<const uint8_t> bytes);
bool isPng(std::span<const uint8_t> bytes);

// The bytes as they are when PNG; otherwise the first frame re-encoded as
// PNG through `codec`; none when they cannot be decoded or encoded (or
// without a codec).
Future<std::optional<std::vector<uint8_t>>> ensurePngBytes(std::vector<uint8_t> bytes, ui::ImageCodec* codec);

struct CopiedFile {
  std::vector<uint8_t> bytes{};
  std::string name{};
};
struct FileOnDisk {
  std::string name{};
  std::string path{};
  uint64_t size = 0;
};
struct CopiedFiles {
  std::vector<CopiedFile> files{};   // read into memory
  std::vector<FileOnDisk> onDisk{};  // larger than one file's limit: sent by path
  // Names of files refused: those whose bytes would take the paste past the
  // total limit.
  std::vector<std::string> tooLarge{};
};

// Regular files (links followed) in order; folders and unreadable paths
// are skipped.
Future<CopiedFiles> readCopiedFiles(std::vector<std::string> paths);

// Pasted text wins unless, trimmed, it is empty or one web address alone.
bool pastedTextWins(const std::optional<std::string>& text);

}  // namespace corvane
