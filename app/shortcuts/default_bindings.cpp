#include "app/shortcuts/default_bindings.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/core/text_units.h"

namespace corvane {
namespace {

using A = ShortcutAction;
using G = ShortcutGroup;
using ui::LogicalKey;

LogicalKey ch(char c) { return LogicalKey::character(char32_t(c)); }

struct PortableRow {
  A action;
  LogicalKey key;
  bool shift;
  bool control;
  bool alt;
  const char* label;
  G group;
  bool repeats = true;
};

// "meta" is the primary modifier in both lists.
const std::vector<PortableRow>& portableShortcuts() {
  static const std::vector<PortableRow> rows = {
      {A::findTerminal, ch('f'), false, false, false, "Find in the focused terminal", G::navigate},
      {A::findNext, ch('g'), false, false, false, "Next terminal match", G::navigate},
      {A::findPrevious, ch('g'), true, false, false, "Previous terminal match", G::navigate},
      {A::focusPaneLeft, ch('h'), false, false, false, "Focus the pane to the left", G::navigate},
      {A::focusPaneBelow, ch('j'), false, false, false, "Focus the pane below", G::navigate},
      {A::focusPaneAbove, ch('k'), false, false, false, "Focus the pane above", G::navigate},
      {A::focusPaneRight, ch('l'), false, false, false, "Focus the pane to the right", G::navigate},
      {A::focusPaneLeft, LogicalKey::arrowLeft(), false, false, false, "Focus the pane to the left", G::navigate},
      {A::focusPaneBelow, LogicalKey::arrowDown(), false, false, false, "Focus the pane below", G::navigate},
      {A::focusPaneAbove, LogicalKey::arrowUp(), false, false, false, "Focus the pane above", G::navigate},
      {A::focusPaneRight, LogicalKey::arrowRight(), false, false, false, "Focus the pane to the right", G::navigate},
      {A::movePaneLeft, LogicalKey::arrowLeft(), true, false, false, "Move this pane left", G::panes},
      {A::movePaneDown, LogicalKey::arrowDown(), true, false, false, "Move this pane down", G::panes},
      {A::movePaneUp, LogicalKey::arrowUp(), true, false, false, "Move this pane up", G::panes},
      {A::movePaneRight, LogicalKey::arrowRight(), true, false, false, "Move this pane right", G::panes},
      {A::movePaneToTab, ch('m'), true, false, false, "Move this pane to another tab", G::panes},
      {A::zoomPane, LogicalKey::enter(), false, false, false, "Zoom this pane, or put it back", G::panes},
      {A::closePane, ch('w'), true, false, false, "Close the focused pane", G::panes},
      {A::showLayout, ch('l'), true, false, false, "Choose the grid layout", G::panes},
      {A::previousAgent, ch('['), false, false, false, "Back", G::navigate},
      {A::nextAgent, ch(']'), false, false, false, "Forward", G::navigate},
      {A::nextAgent, LogicalKey::tab(), false, true, false, "Next pane", G::navigate},
      {A::previousAgent, LogicalKey::tab(), true, true, false, "Previous pane", G::navigate},
      {A::toggleRail, ch('\\'), false, false, false, "Show or hide the sidebar", G::navigate},
      {A::newAgent, ch('n'), false, false, false, "New Corvane", G::actions},
      {A::routeTask, ch('b'), false, false, false, "Describe a task, and let it pick the corvane", G::actions},
      {A::reload, ch('r'), false, false, false, "Reload machines and corvanes", G::actions},
      {A::showShortcuts, ch('/'), false, false, false, "Show keyboard shortcuts", G::actions}};
  return rows;
}

const std::vector<PortableRow>& portableTabShortcuts() {
  static const std::vector<PortableRow> rows = {
      {A::shareAgent, ch('s'), true, false, false, "Share the focused corvane", G::actions, false},
      {A::addAgent, ch('o'), false, false, false, "Open Project", G::actions},
      {A::newSwarm, ch('t'), false, false, false, "New Tab", G::navigate},
      {A::newTerminal, ch('t'), true, false, false, "New Terminal", G::actions},
      {A::restartAgent, ch('e'), true, false, false, "Restart Corvane", G::actions},
      {A::cloneAgent, ch('n'), true, false, false, "Clone Corvane", G::actions},
      {A::closeSwarm, ch('w'), false, false, false, "Close Tab", G::navigate},
      {A::renameSwarm, ch('r'), true, false, false, "Rename Tab", G::navigate},
      {A::nextSwarm, LogicalKey::arrowRight(), false, false, true, "Next Tab", G::navigate},
      {A::previousSwarm, LogicalKey::arrowLeft(), false, false, true, "Previous Tab", G::navigate},
      {A::nextSwarm, LogicalKey::tab(), false, true, false, "Next Tab", G::navigate},
      {A::previousSwarm, LogicalKey::tab(), true, true, false, "Previous Tab", G::navigate},
      {A::showAttention, ch('i'), true, false, false, "Show corvanes needing input", G::navigate},
      {A::closePane, ch('w'), true, false, false, "Close the focused pane", G::panes},
      {A::showSettings, ch(','), false, false, false, "Open Settings", G::actions}};
  return rows;
}

KeyActivator portableActivator(const PortableRow& r) {
  // Rows with Control are the Ctrl+Tab rows, which use no primary modifier.
  return {r.key, r.control, r.shift, r.alt, !r.control, r.repeats};
}

struct Override {
  A action;
  LogicalKey portableKey;
  KeyActivator windows;
};

KeyActivator win(LogicalKey k, bool control, bool shift, bool alt, bool repeats = true) {
  return {k, control, shift, alt, false, repeats};
}

const std::vector<Override>& windowsShortcuts() {
  static const std::vector<Override> rows = {
      {A::findPrevious, ch('g'), win(ch('g'), false, true, true)},
      {A::focusPaneLeft, LogicalKey::arrowLeft(), win(LogicalKey::arrowLeft(), false, false, true)},
      {A::focusPaneRight, LogicalKey::arrowRight(), win(LogicalKey::arrowRight(), false, false, true)},
      {A::focusPaneAbove, LogicalKey::arrowUp(), win(LogicalKey::arrowUp(), false, false, true)},
      {A::focusPaneBelow, LogicalKey::arrowDown(), win(LogicalKey::arrowDown(), false, false, true)},
      {A::movePaneLeft, LogicalKey::arrowLeft(), win(LogicalKey::arrowLeft(), false, true, true)},
      {A::movePaneRight, LogicalKey::arrowRight(), win(LogicalKey::arrowRight(), false, true, true)},
      {A::movePaneUp, LogicalKey::arrowUp(), win(LogicalKey::arrowUp(), false, true, true)},
      {A::movePaneDown, LogicalKey::arrowDown(), win(LogicalKey::arrowDown(), false, true, true)},
      {A::movePaneToTab, ch('m'), win(ch('m'), false, true, true)},
      {A::zoomPane, LogicalKey::enter(), win(ch('z'), true, true, false)},
      {A::showLayout, ch('l'), win(ch('l'), false, true, true)},
      {A::shareAgent, ch('s'), win(ch('s'), false, true, true, false)},
      {A::newTerminal, ch('t'), win(ch('t'), false, true, true)},
      {A::cloneAgent, ch('n'), win(ch('n'), false, true, true)},
      {A::renameSwarm, ch('r'), win(ch('r'), false, true, true)},
      {A::nextSwarm, LogicalKey::arrowRight(), win(LogicalKey::pageDown(), true, false, false)},
      {A::previousSwarm, LogicalKey::arrowLeft(), win(LogicalKey::pageUp(), true, false, false)},
      {A::showAttention, ch('i'), win(ch('i'), false, true, true)},
      {A::closePane, ch('w'), win(ch('w'), false, true, true)},
      {A::showDebug, ch('d'), win(ch('d'), false, true, true)}};
  return rows;
}

bool isPlainCtrlKey(LogicalKey k) { return (k.id >= U'1' && k.id <= U'9') || k.id == U','; }

std::optional<KeyStroke> activatorStroke(const KeyActivator& a) {
  return keyStrokeFor(a.trigger, a.control, a.alt, a.meta, a.shift);
}

const std::map<A, std::vector<std::string>>& workspaceKeys() {
  static const std::map<A, std::vector<std::string>> keys = [] {
    std::map<A, std::vector<std::string>> m;
    for (const AppShortcut& s : appShortcuts())
      if (auto stroke = activatorStroke(s.activator)) m[s.action].push_back(stroke->toString());
    return m;
  }();
  return keys;
}

std::vector<KeyBinding> readDefaultBindings() {
  const auto& commands = corvaneCommands();
  std::map<KeymapContext, std::set<std::string>> used;
  for (const CorvaneCommand& c : commands)
    for (const std::string& k : commandKeys(c)) used[c.context].insert(k);
  std::map<std::string, std::vector<std::string>> aliases;
  for (bool withAction : {true, false})
    for (const CorvaneCommand& c : commands) {
      if (c.action.has_value() != withAction) continue;
      for (const std::string& a : outsideTerminalKeys(c))
        if (used[c.context].insert(a).second) aliases[c.id].push_back(a);
    }
  std::vector<KeyBinding> out;
  auto strokesOf = [](const std::string& text) {
    std::vector<KeyStroke> strokes;
    for (const std::string& part : splitText(text, ' ')) strokes.push_back(KeyStroke::parse(part));
    return strokes;
  };
  for (const CorvaneCommand& c : commands) {
    for (const std::string& k : commandKeys(c)) out.emplace_back(strokesOf(k), c.id, c.context);
    for (const std::string& a : aliases[c.id]) out.emplace_back(strokesOf(a), c.id, c.context, false, true);
  }
  return out;
}

}  // namespace

KeyActivator platformActivator(const KeyActivator& a) {
  if (!a.meta) return a;
  KeyActivator out = a;
  out.control = true;
  out.meta = false;
  out.shift = a.shift || !isPlainCtrlKey(a.trigger);
  return out;
}

std::vector<AppShortcut> appShortcuts() {
  std::vector<AppShortcut> out;
  auto add = [&](const PortableRow& r) {
    KeyActivator portable = portableActivator(r);
    KeyActivator windows = platformActivator(portable);
    if (portable.meta)
      for (const Override& o : windowsShortcuts())
        if (o.action == r.action && o.portableKey == r.key) windows = o.windows;
    out.push_back({r.action, windows, r.label, r.group});
  };
  for (const PortableRow& r : portableShortcuts()) {
    if (r.action == A::toggleRail || r.action == A::closePane || r.action == A::reload || r.control) continue;
    add(r);
  }
  for (const PortableRow& r : portableTabShortcuts()) add(r);
  return out;
}

std::string platformWorkspaceBinding(const std::string& portable) {
  std::vector<std::string> parts = splitText(portable, '+');
  if (std::find(parts.begin(), parts.end(), "cmd") == parts.end()) return portable;
  const std::string& last = parts.back();
  bool plain = (last.size() == 1 && last[0] >= '1' && last[0] <= '9') || last == "comma";
  std::vector<std::string> set;
  auto add = [&](const std::string& p) {
    if (std::find(set.begin(), set.end(), p) == set.end()) set.push_back(p);
  };
  for (const std::string& p : parts) {
    if (p == "cmd") {
      add("ctrl");
      if (!plain) add("shift");
    } else {
      add(p);
    }
  }
  std::string out;
  for (const std::string& p : set) out += (out.empty() ? "" : "+") + p;
  return out;
}

std::optional<std::string> windowsCtrlAliasForStroke(const std::optional<KeyStroke>& s) {
  static const std::set<std::string> excluded = {"left", "right", "up", "down", "enter", "backspace",
                                                 "delete", "home", "end", "tab", "comma", "1", "2",
                                                 "3", "4", "5", "6", "7", "8", "9", "a", "c", "v",
                                                 "x", "z", "y"};
  if (!s || !s->meta || s->alt || s->control || excluded.count(s->key)) return std::nullopt;
  return KeyStroke{s->key, true, false, false, s->shift}.toString();
}

std::vector<std::string> commandKeys(const CorvaneCommand& c) {
  static const std::map<std::string, std::vector<std::string>> fixed = {
      {"swarm.quick_switcher", {"ctrl+k"}}, {"swarm.find_in_chat", {"ctrl+f"}},
      {"corvanes.list", {"alt+shift+p"}}, {"pane.toggle_shading", {"alt+shift+f"}},
      {"app.daemon_talk", {"alt+shift+a"}}, {"app.store", {}}, {"picker.refresh", {"ctrl+r"}},
      {"picker.delete", {"alt+shift+backspace"}}, {"swarm.chat_with_pm", {"alt+shift+k"}}};
  if (auto it = fixed.find(c.id); it != fixed.end()) return it->second;
  if (!c.action) {
    std::vector<std::string> out;
    for (const std::string& k : c.defaultKeys) out.push_back(platformWorkspaceBinding(k));
    return out;
  }
  auto it = workspaceKeys().find(*c.action);
  return it == workspaceKeys().end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> outsideTerminalKeys(const CorvaneCommand& c) {
  std::vector<std::string> out;
  if (!c.action) {
    for (const std::string& k : c.defaultKeys)
      if (k.find(' ') == std::string::npos)
        if (auto a = windowsCtrlAliasForStroke(KeyStroke::parse(k))) out.push_back(*a);
    return out;
  }
  for (const auto* list : {&portableShortcuts(), &portableTabShortcuts()})
    for (const PortableRow& r : *list)
      if (r.action == *c.action)
        if (auto a = windowsCtrlAliasForStroke(activatorStroke(portableActivator(r)))) out.push_back(*a);
  return out;
}

const std::vector<KeyBinding>& corvaneDefaultBindings() {
  static const std::vector<KeyBinding> bindings = readDefaultBindings();
  return bindings;
}

const std::shared_ptr<const ResolvedKeymap>& corvaneDefaultKeymap() {
  static const std::shared_ptr<const ResolvedKeymap> keymap =
      std::make_shared<const ResolvedKeymap>(corvaneDefaultBindings(), KeymapConfig{});
  return keymap;
}

std::optional<std::string> shortcutHintFor() {
  for (const AppShortcut& s : appShortcuts())
    if (s.action == A::showShortcuts) return describeShortcut(s.activator);
  return std::nullopt;
}

bool showsTabShortcutHints(const ui::HardwareKeyboard& k) {
  return k.isControlPressed() && !k.isShiftPressed() && !k.isAltPressed() && !k.isMetaPressed();
}

}  // namespace corvane
