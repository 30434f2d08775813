// Helpers of the keymap tests: bindings and configurations from texts.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/folder_watcher.h"
#include "app/shortcuts/key_stroke.h"
#include "app/shortcuts/keymap_config.h"

namespace corvane::keymap_test {

inline std::vector<KeyStroke> strokes(const std::string& text) {
  std::vector<KeyStroke> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t space = text.find(' ', start);
    out.push_back(KeyStroke::parse(text.substr(start, space == std::string::npos ? std::string::npos : space - start)));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return out;
}

struct FileBinding {
  std::string keys;
  std::optional<std::string> command;
  KeymapContext context = KeymapContext::workspace;
};

inline KeyBinding custom(const FileBinding& f) { return KeyBinding(strokes(f.keys), f.command, f.context, true); }

inline KeymapConfig config(const std::vector<FileBinding>& bindings) {
  KeymapConfig c;
  for (const FileBinding& f : bindings) c.bindings.push_back(custom(f));
  return c;
}

// A watcher that never reports: the tests reload by hand.
class NoFolderWatcher final : public FolderWatcher {
 public:
  std::unique_ptr<FolderWatch> watch(const std::string&, std::function<void(const FolderEvent&)>,
                                     std::function<void(std::string)>) override {
    return std::make_unique<FolderWatch>();
  }
};

// "command keys" lines of bindings, "~" marking aliases.
inline std::vector<std::string> lines(const std::vector<KeyBinding>& bindings) {
  std::vector<std::string> out;
  for (const KeyBinding& b : bindings)
    out.push_back(b.command().value_or("null") + " " + b.text() + (b.outsideTerminal() ? "~" : ""));
  return out;
}

}  // namespace corvane::keymap_test
