// The platform's native file and folder pickers. A cancelled picker gives
// an empty list or no folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/foundation/future.h"

namespace corvane::ui {

struct FilePickOptions {
  std::string title{};
  bool allowMultiple = false;
  std::vector<std::string> extensions{};  // without dots; empty: any file
  std::string initialDirectory{};
};

class FilePicker {
 public:
  virtual ~FilePicker() = default;
  virtual Future<std::vector<std::string>> pickFiles(FilePickOptions options) = 0;
  virtual Future<std::optional<std::string>> pickFolder(std::string title, std::string initialDirectory = {}) = 0;
};

}  // namespace corvane::ui
