#include "app/clipboard/native_clipboard.h"

namespace corvane {

// Every platform this program runs on is a desktop one, so the channel is
// always asked.

Future<std::optional<std::vector<uint8_t>>> NativeClipboard::readImagePng() {
  try {
    auto call = channel_.invokeMethod("readImagePng");
    ui::EncodableValue reply = co_await call;
    if (const auto* bytes = reply.get<std::vector<uint8_t>>()) co_return *bytes;
  } catch (...) {
  }
  co_return std::nullopt;
}

Future<std::vector<std::string>> NativeClipboard::readFilePaths() {
  std::vector<std::string> paths;
  try {
    auto call = channel_.invokeMethod("readFilePaths");
    ui::EncodableValue reply = co_await call;
    if (const auto* list = reply.get<ui::EncodableList>()) {
      for (const auto& item : *list)
        if (const std::string* path = item.asString()) paths.push_back(*path);
    }
  } catch (...) {
    paths.clear();
  }
  co_return paths;
}

Future<bool> NativeClipboard::writeImagePng(std::vector<uint8_t> png) {
  try {
    auto call = channel_.invokeMethod("writeImagePng", std::move(png));
    ui::EncodableValue reply = co_await call;
    if (const bool* put = reply.get<bool>()) co_return *put;
  } catch (...) {
  }
  co_return false;
}

}  // namespace corvane
