// The runner's side of `corvane/clipboard_image`: the clipboard's image as
// PNG bytes, the paths of files copied in the shell, and putting a PNG
// image on the clipboard. The main window is the clipboard owner in every
// call; every call opens and closes the clipboard itself.
//
//   ClipboardImageChannel clipboard(engine->messenger(), hwnd);
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/method_channel.h"

namespace corvane::runner {

// A PNG block cut right after its IEND chunk; the whole block when no IEND
// is found or a chunk length runs past the end.
std::vector<uint8_t> TrimPngAtIend(const uint8_t* data, size_t size);

// The first "PNG" or "image/png" block that begins with the PNG signature,
// cut after its IEND chunk; else the first CF_DIBV5 or CF_DIB block that
// converts, or the CF_BITMAP, encoded as PNG.
std::optional<std::vector<uint8_t>> ReadClipboardPng(HWND owner);
// The copied files' paths in clipboard order; empty when there are none.
std::vector<std::string> ReadClipboardFilePaths(HWND owner);
// Puts the bytes on the clipboard under "PNG" as given and the decoded
// image as CF_DIBV5; false unless both were set (bytes that do not decode,
// a clipboard that cannot be written).
bool WriteClipboardPng(HWND owner, const std::vector<uint8_t>& png);

class ClipboardImageChannel {
 public:
  // `messenger` and `owner` must outlive this object.
  ClipboardImageChannel(BinaryMessenger* messenger, HWND owner);
  ~ClipboardImageChannel();
  ClipboardImageChannel(const ClipboardImageChannel&) = delete;
  ClipboardImageChannel& operator=(const ClipboardImageChannel&) = delete;

 private:
  void HandleClipboardImageCall(const ui::MethodCall& call, const MethodReply& reply);

  RunnerMethodChannel channel_;
  HWND owner_;
};

}  // namespace corvane::runner
