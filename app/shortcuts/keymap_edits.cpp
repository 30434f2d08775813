#include "app/shortcuts/keymap_edits.h"

#include <algorithm>
#include <map>
#include <set>

namespace corvane {
namespace {

using C = KeymapContext;

std::vector<KeyBinding> defaultsOf(const std::vector<KeyBinding>& defaults, const std::string& command, C context) {
  std::vector<KeyBinding> out;
  for (const KeyBinding& b : defaults)
    if (b.context() == context && b.command() == command) out.push_back(b);
  return out;
}

// One binding per context and key text, the later winning and moving last.
std::vector<KeyBinding> deduplicated(const std::vector<KeyBinding>& list) {
  std::map<std::string, std::size_t> last;
  for (std::size_t i = 0; i < list.size(); ++i)
    last[std::string(keymapContextName(list[i].context())) + ":" + list[i].text()] = i;
  std::vector<KeyBinding> out;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (last[std::string(keymapContextName(list[i].context())) + ":" + list[i].text()] == i) out.push_back(list[i]);
  return out;
}

}  // namespace

std::vector<C> contextsReachedFrom(C c) {
  switch (c) {
    case C::workspace: return {C::workspace, C::terminal, C::swarmChat, C::picker, C::project};
    case C::picker: return {C::picker, C::project};
    default: return {c};
  }
}

std::vector<std::pair<KeyStroke, std::string>> terminalOwnedStrokes() {
  return {{KeyStroke::parse("ctrl+shift+c"), "Copy"},
          {KeyStroke::parse("ctrl+shift+v"), "Paste"},
          {KeyStroke::parse("ctrl+shift+a"), "Select all"},
          {KeyStroke::parse("alt+enter"), "Newline in the engine's prompt"},
          {KeyStroke::parse("alt+backspace"), "Delete the previous word"},
          {KeyStroke::parse("ctrl+c"), "Cancel / interrupt in the agent"}};
}

std::optional<ShortcutConflict> findShortcutConflict(const ResolvedKeymap& keymap, const std::string& command,
                                                     C context, const std::vector<KeyStroke>& strokes,
                                                     const std::function<std::string(const std::string&)>& label) {
  std::vector<C> reached = contextsReachedFrom(context);
  bool terminalReached = std::find(reached.begin(), reached.end(), C::workspace) != reached.end() ||
                         std::find(reached.begin(), reached.end(), C::terminal) != reached.end();
  if (strokes.size() == 1 && terminalReached)
    for (const auto& [stroke, name] : terminalOwnedStrokes())
      if (stroke == strokes[0]) return ShortcutConflict{name, std::nullopt};
  for (C q : reached) {
    for (std::size_t j = 1; j <= strokes.size(); ++j) {
      std::vector<KeyStroke> prefix(strokes.begin(), strokes.begin() + long(j));
      KeymapMatch m = keymap.match(q, prefix);
      if (m.command && *m.command != command) return ShortcutConflict{label(*m.command), q};
      if (j == strokes.size() && m.hasContinuations)
        for (const KeyBinding& b : keymap.continuations(q, strokes))
          if (b.command() && *b.command() != command) return ShortcutConflict{label(*b.command()), q};
    }
  }
  return std::nullopt;
}

std::vector<KeyBinding> resetBindings(const std::vector<KeyBinding>& custom, const std::vector<KeyBinding>& defaults,
                                      const std::string& command, C context) {
  std::set<std::string> d;
  for (const KeyBinding& b : defaultsOf(defaults, command, context)) d.insert(b.text());
  std::vector<KeyBinding> out;
  for (const KeyBinding& b : custom) {
    bool concerns = b.context() == context && (b.command() == command || (!b.command() && d.count(b.text())));
    if (!concerns) out.push_back(b);
  }
  return out;
}

std::vector<KeyBinding> rebindBindings(const std::vector<KeyBinding>& custom, const std::vector<KeyBinding>& defaults,
                                       const std::string& command, C context, const KeyStroke& stroke) {
  std::string s = stroke.toString();
  std::vector<KeyBinding> d = defaultsOf(defaults, command, context);
  std::set<std::string> defaultTexts;
  for (const KeyBinding& b : d) defaultTexts.insert(b.text());
  std::vector<KeyBinding> out;
  for (const KeyBinding& b : custom) {
    bool drop = b.context() == context &&
                (b.command() == command || b.text() == s || (!b.command() && defaultTexts.count(b.text())));
    if (!drop) out.push_back(b);
  }
  for (const KeyBinding& b : d)
    if (b.text() != s) out.emplace_back(b.strokes(), std::nullopt, context, true);
  out.emplace_back(std::vector<KeyStroke>{stroke}, command, context, true);
  return deduplicated(out);
}

}  // namespace corvane
