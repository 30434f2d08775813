// The keymap file on hostile text: cleaning keeps the length and every
// byte it does not blank, and cleaning twice changes nothing more; a file
// that parses writes a canonical text that parses back to the same
// bindings and writes the same text again.
#include <set>

#include "app/shortcuts/corvane_command.h"
#include "app/shortcuts/keymap_config.h"
#include "app/shortcuts/keymap_format_error.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

namespace {
std::string bindingLines(const std::vector<KeyBinding>& bindings) {
  std::string out;
  for (const KeyBinding& b : bindings)
    out += std::string(keymapContextName(b.context())) + ":" + b.text() + ":" + b.command().value_or("-") + "\n";
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kKeymapFileLimit) return 0;
  static const std::set<std::string> ids = [] {
    auto v = corvaneCommandIds();
    return std::set<std::string>(v.begin(), v.end());
  }();
  std::string_view text = fuzz::textOf(data, size);
  std::string cleaned;
  try {
    cleaned = cleanJsonc(text);
  } catch (const KeymapFormatError& e) {
    FUZZ_CHECK(e.offset() && *e.offset() < text.size() && text.substr(*e.offset(), 2) == "/*");
    return 0;
  }
  FUZZ_CHECK(cleaned.size() == text.size());
  for (size_t i = 0; i < text.size(); ++i) FUZZ_CHECK(cleaned[i] == text[i] || cleaned[i] == ' ');
  FUZZ_CHECK(cleanJsonc(cleaned) == cleaned);
  KeymapConfig config;
  try {
    config = KeymapConfig::parse(text, ids);
  } catch (const KeymapFormatError& e) {
    if (e.offset()) FUZZ_CHECK(*e.offset() <= text.size());
    return 0;
  }
  FUZZ_CHECK(config.bindings.size() <= kKeymapBindingLimit);
  std::string canonical = keymapFileSource(config.bindings, ids);
  KeymapConfig back = KeymapConfig::parse(canonical, ids);
  FUZZ_CHECK(bindingLines(back.bindings) == bindingLines(config.bindings));
  FUZZ_CHECK(keymapFileSource(back.bindings, ids) == canonical);
  return 0;
}
