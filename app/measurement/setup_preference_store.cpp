#include "app/measurement/setup_preference_store.h"

#include <cctype>

namespace corvane {

SetupPreferenceStore::SetupPreferenceStore(std::string path, FileSystem& fs) : path_(std::move(path)), fs_(fs) {}

Future<std::optional<std::string>> SetupPreferenceStore::read(const std::string&) {
  try {
    auto text = fs_.readFile(path_);
    if (!text) return Future<std::optional<std::string>>::ready(std::nullopt);
    size_t b = 0, e = text->size();
    while (b < e && std::isspace(static_cast<unsigned char>((*text)[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>((*text)[e - 1]))) --e;
    return Future<std::optional<std::string>>::ready(text->substr(b, e - b));
  } catch (...) {
    return Future<std::optional<std::string>>::failedWith(std::current_exception());
  }
}

Future<void> SetupPreferenceStore::write(const std::string&, const std::string& text) {
  if (text != kSetupSharingOn && text != kSetupSharingOff && text != kSetupSharingOptOutPending) {
    return Future<void>::failed(SetupPreferenceFormatError());
  }
  try {
    fs_.createDirectories(parentPath(path_));
    fs_.replaceFile(path_, text);
    return readyVoid();
  } catch (...) {
    return Future<void>::failedWith(std::current_exception());
  }
}

}  // namespace corvane
