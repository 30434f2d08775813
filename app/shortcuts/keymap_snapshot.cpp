#include "app/shortcuts/keymap_snapshot.h"

#include <algorithm>

#include "app/shortcuts/corvane_command.h"

namespace corvane {

ui::EncodableValue nativeKeymapSnapshot(const AppKeymap& keymap, const std::optional<std::set<std::string>>& inputOnly) {
  using ui::EncodableList;
  using ui::EncodableMap;
  auto current = keymap.current();
  EncodableMap snapshot = {{"version", int32_t(1)}};
  if (inputOnly) {
    std::vector<std::string> input;
    for (KeymapContext c : kKeymapContexts)
      for (const KeyBinding& b : current->bindingsFor(c)) {
        if (b.outsideTerminal() || b.strokes().size() != 1 || !b.command() || !inputOnly->count(*b.command()))
          continue;
        std::string text = b.text();
        if (std::find(input.begin(), input.end(), text) == input.end()) input.push_back(text);
      }
    EncodableList list(input.begin(), input.end());
    snapshot.emplace_back("input", std::move(list));
  }
  EncodableMap contexts;
  bool daemons = daemonCommandsActive().value();
  for (KeymapContext c : kKeymapContexts) {
    EncodableList entries;
    for (const KeyBinding& b : current->bindingsFor(c)) {
      if (b.outsideTerminal() || !b.command()) continue;
      const CorvaneCommand* command = corvaneCommandById(*b.command());
      if (command && command->daemonOnly && !daemons) continue;
      EncodableList keys;
      for (const KeyStroke& s : b.strokes()) keys.emplace_back(s.toString());
      EncodableMap entry = {{"keys", std::move(keys)},
                            {"command", *b.command()},
                            {"hint", describeKeyBinding(b)},
                            {"repeatable", command && command->repeatable}};
      if (command && command->menuAction) entry.emplace_back("menuAction", *command->menuAction);
      entries.emplace_back(std::move(entry));
    }
    contexts.emplace_back(std::string(keymapContextName(c)), std::move(entries));
  }
  snapshot.emplace_back("contexts", std::move(contexts));
  return snapshot;
}

}  // namespace corvane
