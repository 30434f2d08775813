// The clipboard's images and copied files, asked of the runner over
// `corvane/clipboard_image`. Every failure (no handler included) is an
// empty answer: a paste simply finds nothing.
//
//   NativeClipboard clipboard;
//   std::optional<std::vector<uint8_t>> png = co_await clipboard.readImagePng();
//   std::vector<std::string> paths = co_await clipboard.readFilePaths();
//   bool put = co_await clipboard.writeImagePng(png);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/services/method_channel.h"

namespace corvane {

inline constexpr char kClipboardImageChannel[] = "corvane/clipboard_image";

class NativeClipboard {
 public:
  explicit NativeClipboard(ui::BinaryMessenger* messenger = nullptr) : channel_(kClipboardImageChannel, messenger) {}

  Future<std::optional<std::vector<uint8_t>>> readImagePng();
  Future<std::vector<std::string>> readFilePaths();
  Future<bool> writeImagePng(std::vector<uint8_t> png);

 private:
  ui::MethodChannel channel_;
};

}  // namespace corvane
