// The keymap in force: built-in defaults merged with the keymap file, as
// one ordered binding list and one prefix tree per keyboard context.
//
//   ResolvedKeymap k(corvaneDefaultBindings(), config);   // may throw
//   KeymapMatch m = k.match(KeymapContext::workspace, {ctrlK});
//   if (m.hasContinuations) waitForNextStroke();
//
// Every context inherits the workspace bindings, the project context also
// the picker's; all defaults apply before any file binding. Outside-terminal
// aliases apply in the workspace, terminal and Swarm chat contexts only: in
// a picker or project field the plain-Ctrl strokes stay with the text.
// Building fails with KeymapFormatError when a sequence that names a
// command begins a longer one in the same context.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/shortcuts/key_stroke.h"
#include "app/shortcuts/keymap_config.h"

namespace corvane {

struct KeymapMatch {
  std::optional<std::string> command;
  bool hasContinuations = false;
  bool outsideTerminal = false;
};

class ResolvedKeymap {
 public:
  ResolvedKeymap(const std::vector<KeyBinding>& defaults, const KeymapConfig& config);
  ~ResolvedKeymap();
  ResolvedKeymap(const ResolvedKeymap&) = delete;
  ResolvedKeymap& operator=(const ResolvedKeymap&) = delete;

  const std::vector<KeyBinding>& bindingsFor(KeymapContext c) const { return bindings_[std::size_t(c)]; }
  KeymapMatch match(KeymapContext c, const std::vector<KeyStroke>& strokes) const;
  // Bindings of `c`, in order, that are longer than `strokes` and begin with them.
  std::vector<KeyBinding> continuations(KeymapContext c, const std::vector<KeyStroke>& strokes) const;

 private:
  struct Node;
  std::array<std::vector<KeyBinding>, 5> bindings_;
  std::array<std::unique_ptr<Node>, 5> trees_;
};

}  // namespace corvane
