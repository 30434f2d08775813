#include "app/shortcuts/key_stroke.h"

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>

#include "app/shortcuts/keymap_format_error.h"

namespace corvane {
namespace {

constexpr std::array<std::string_view, 26> kNamedKeys = {
    "enter", "escape", "left", "right", "up", "down", "pageup", "pagedown", "home",
    "end", "delete", "backspace", "tab", "space", "comma", "period", "slash", "backslash",
    "semicolon", "quote", "backquote", "bracketleft", "bracketright", "minus", "equal", "insert"};

const std::map<std::string_view, std::string_view>& keyAliases() {
  static const std::map<std::string_view, std::string_view> table = {
      {"return", "enter"}, {"esc", "escape"}, {"arrowleft", "left"}, {"arrowright", "right"},
      {"arrowup", "up"}, {"arrowdown", "down"}, {"pgup", "pageup"}, {"pgdn", "pagedown"},
      {"pagedn", "pagedown"}, {"del", "delete"}, {",", "comma"}, {".", "period"},
      {"/", "slash"}, {"\\", "backslash"}, {";", "semicolon"}, {"'", "quote"},
      {"`", "backquote"}, {"[", "bracketleft"}, {"]", "bracketright"}, {"-", "minus"},
      {"=", "equal"}, {"spacebar", "space"}};
  return table;
}

enum class Modifier { control, alt, meta, shift };

std::optional<Modifier> modifierWord(std::string_view w) {
  if (w == "ctrl" || w == "control") return Modifier::control;
  if (w == "alt" || w == "option" || w == "opt") return Modifier::alt;
  if (w == "cmd" || w == "command" || w == "super") return Modifier::meta;
  if (w == "shift") return Modifier::shift;
  return std::nullopt;
}

std::string quoted(std::string_view t) { return "\"" + std::string(t) + "\""; }

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

using ui::LogicalKey;

// The vocabulary name of each logical key the UI layer reports. The UI
// layer has no function keys or Insert yet; they parse but are never typed.
const std::unordered_map<uint32_t, std::string>& logicalKeys() {
  static const std::unordered_map<uint32_t, std::string> table = [] {
    std::unordered_map<uint32_t, std::string> t = {
        {LogicalKey::enter().id, "enter"}, {LogicalKey::escape().id, "escape"},
        {LogicalKey::arrowLeft().id, "left"}, {LogicalKey::arrowRight().id, "right"},
        {LogicalKey::arrowUp().id, "up"}, {LogicalKey::arrowDown().id, "down"},
        {LogicalKey::pageUp().id, "pageup"}, {LogicalKey::pageDown().id, "pagedown"},
        {LogicalKey::home().id, "home"}, {LogicalKey::end().id, "end"},
        {LogicalKey::deleteKey().id, "delete"}, {LogicalKey::backspace().id, "backspace"},
        {LogicalKey::tab().id, "tab"}, {LogicalKey::space().id, "space"},
        {U',', "comma"}, {U'.', "period"}, {U'/', "slash"}, {U'\\', "backslash"},
        {U';', "semicolon"}, {U'\'', "quote"}, {U'`', "backquote"}, {U'[', "bracketleft"},
        {U']', "bracketright"}, {U'-', "minus"}, {U'=', "equal"}};
    for (char c = 'a'; c <= 'z'; ++c) t[uint32_t(c)] = std::string(1, c);
    for (char c = '0'; c <= '9'; ++c) t[uint32_t(c)] = std::string(1, c);
    return t;
  }();
  return table;
}

const std::unordered_map<uint32_t, std::string>& shiftedKeys() {
  static const std::unordered_map<uint32_t, std::string> table = {
      {U'{', "bracketleft"}, {U'}', "bracketright"}, {U'|', "backslash"}, {U':', "semicolon"},
      {U'<', "comma"}, {U'>', "period"}, {U'?', "slash"}, {U'~', "backquote"},
      {U'_', "minus"}, {U'+', "equal"}, {U'!', "1"}, {U'@', "2"}, {U'#', "3"},
      {U'$', "4"}, {U'%', "5"}, {U'^', "6"}, {U'&', "7"}, {U'*', "8"}, {U'(', "9"},
      {U')', "0"}};
  return table;
}

const std::map<std::string_view, std::string_view>& strokeLabels() {
  static const std::map<std::string_view, std::string_view> table = {
      {"left", "←"}, {"right", "→"}, {"up", "↑"}, {"down", "↓"},
      {"pageup", "Page Up"}, {"pagedown", "Page Down"}, {"enter", "↵"}, {"escape", "Esc"},
      {"tab", "⇥"}, {"space", "Space"}, {"comma", ","}, {"period", "."}, {"slash", "/"},
      {"backslash", "\\"}, {"semicolon", ";"}, {"quote", "'"}, {"backquote", "`"},
      {"bracketleft", "["}, {"bracketright", "]"}, {"minus", "-"}, {"equal", "="},
      {"backspace", "⌫"}, {"delete", "⌦"}};
  return table;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}

}  // namespace

bool isKeyName(std::string_view key) {
  if (std::find(kNamedKeys.begin(), kNamedKeys.end(), key) != kNamedKeys.end()) return true;
  if (key.size() == 1) return (key[0] >= 'a' && key[0] <= 'z') || (key[0] >= '0' && key[0] <= '9');
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f' && key[1] >= '1' && key[1] <= '9') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 24;
  }
  return false;
}

KeyStroke KeyStroke::parse(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  KeyStroke s;
  bool seen[4] = {};
  std::optional<std::string> key;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = lower.find('+', start);
    std::string_view part = std::string_view(lower).substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (auto m = modifierWord(part)) {
      if (seen[int(*m)]) throw KeymapFormatError("Repeated modifier in " + quoted(text));
      seen[int(*m)] = true;
    } else {
      if (key || part.empty()) throw KeymapFormatError("Expected one key in " + quoted(text));
      auto alias = keyAliases().find(part);
      key = std::string(alias == keyAliases().end() ? part : alias->second);
    }
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  if (!key || !isKeyName(*key)) throw KeymapFormatError("Unknown key in " + quoted(text));
  s.key = *key;
  s.control = seen[int(Modifier::control)];
  s.alt = seen[int(Modifier::alt)];
  s.meta = seen[int(Modifier::meta)];
  s.shift = seen[int(Modifier::shift)];
  return s;
}

std::string KeyStroke::toString() const {
  std::string out;
  if (control) out += "ctrl+";
  if (alt) out += "alt+";
  if (meta) out += "cmd+";
  if (shift) out += "shift+";
  return out + key;
}

std::size_t KeyStrokeHash::operator()(const KeyStroke& s) const {
  std::size_t h = std::hash<std::string>{}(s.key);
  for (bool f : {s.control, s.alt, s.meta, s.shift}) h = h * 31 + (f ? 1 : 0);
  return h;
}

std::string_view keymapContextName(KeymapContext c) {
  switch (c) {
    case KeymapContext::workspace: return "workspace";
    case KeymapContext::terminal: return "terminal";
    case KeymapContext::swarmChat: return "swarmChat";
    case KeymapContext::picker: return "picker";
    case KeymapContext::project: return "project";
  }
  return "workspace";
}

std::optional<KeymapContext> keymapContextNamed(std::string_view name) {
  for (KeymapContext c : kKeymapContexts)
    if (keymapContextName(c) == name) return c;
  return std::nullopt;
}

KeyBinding::KeyBinding(std::vector<KeyStroke> strokes, std::optional<std::string> command,
                       KeymapContext context, bool custom, bool outsideTerminal)
    : strokes_(std::move(strokes)), command_(std::move(command)), context_(context),
      custom_(custom), outsideTerminal_(outsideTerminal) {
  if (strokes_.empty() || strokes_.size() > 4) throw KeymapFormatError("Use one to four keys in a sequence");
}

std::string KeyBinding::text() const { return strokesText(strokes_); }

std::string strokesText(const std::vector<KeyStroke>& strokes) {
  std::string out;
  for (const KeyStroke& s : strokes) {
    if (!out.empty()) out += ' ';
    out += s.toString();
  }
  return out;
}

std::optional<KeyStroke> keyStrokeFor(ui::LogicalKey key, bool control, bool alt, bool meta, bool shift) {
  const std::string* name = nullptr;
  if (auto it = logicalKeys().find(key.id); it != logicalKeys().end()) {
    name = &it->second;
  } else if (shift) {
    if (auto sit = shiftedKeys().find(key.id); sit != shiftedKeys().end()) name = &sit->second;
  }
  if (!name) return std::nullopt;
  return KeyStroke{*name, control, alt, meta, shift};
}

std::optional<KeyStroke> keyStrokeForEvent(const ui::KeyEvent& event, const ui::HardwareKeyboard& keyboard) {
  return keyStrokeFor(event.logical, keyboard.isControlPressed(), keyboard.isAltPressed(),
                      keyboard.isMetaPressed(), keyboard.isShiftPressed());
}

namespace {
// The labels of the held modifiers in display order.
std::vector<std::string> modifierLabels(bool control, bool alt, bool shift, bool meta) {
  std::vector<std::string> out;
  if (control) out.emplace_back(controlKeyLabel);
  if (alt) out.emplace_back(altKeyLabel);
  if (shift) out.emplace_back(shiftKeyLabel);
  if (meta) out.emplace_back(commandKeyLabel);
  return out;
}
}  // namespace

std::vector<std::string> describeKeyStrokeKeys(const KeyStroke& s) {
  std::vector<std::string> out = modifierLabels(s.control, s.alt, s.shift, s.meta);
  auto it = strokeLabels().find(s.key);
  out.push_back(it == strokeLabels().end() ? upper(s.key) : std::string(it->second));
  return out;
}

namespace {
std::string joinLabels(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += chordKeySeparator;
    out += p;
  }
  return out;
}
}  // namespace

std::string describeKeyStroke(const KeyStroke& s) { return joinLabels(describeKeyStrokeKeys(s)); }

std::string describeKeyStrokes(const std::vector<KeyStroke>& strokes) {
  std::string out;
  for (const KeyStroke& s : strokes) {
    if (!out.empty()) out += ' ';
    out += describeKeyStroke(s);
  }
  return out;
}

std::string describeKeyBinding(const KeyBinding& b) { return describeKeyStrokes(b.strokes()); }

std::string keyLabel(ui::LogicalKey key) {
  if (key == LogicalKey::arrowLeft()) return "←";
  if (key == LogicalKey::arrowRight()) return "→";
  if (key == LogicalKey::arrowUp()) return "↑";
  if (key == LogicalKey::arrowDown()) return "↓";
  if (key == LogicalKey::enter()) return "⏎";
  if (key == LogicalKey::tab()) return "⇥";
  if (key == LogicalKey::escape()) return "esc";
  if (key == LogicalKey::space()) return "Space";
  if (key.id < 0x110000) {
    std::string out;
    char32_t c = key.id;
    appendUtf8(out, c >= U'a' && c <= U'z' ? c - 32 : c);
    return out;
  }
  auto it = logicalKeys().find(key.id);
  return it == logicalKeys().end() ? std::string() : upper(it->second);
}

std::vector<std::string> describeShortcutKeys(const KeyActivator& a) {
  std::vector<std::string> out = modifierLabels(a.control, a.alt, a.shift, a.meta);
  out.push_back(keyLabel(a.trigger));
  return out;
}

std::string describeShortcut(const KeyActivator& a) { return joinLabels(describeShortcutKeys(a)); }

}  // namespace corvane
