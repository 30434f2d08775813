// Key strokes, key bindings and keyboard contexts: the values every key
// binding is written, compared, stored and shown in.
//
//   KeyStroke s = KeyStroke::parse("Ctrl+Shift+K");   // ctrl+shift+k
//   describeKeyStroke(s);                              // "Ctrl+Shift+K"
//   KeyBinding b({s}, "pane.focus_above", KeymapContext::workspace);
//
// Canonical texts (files, ids, map keys) write modifiers in the order ctrl,
// alt, cmd, shift; texts shown to the user read Ctrl, Alt, Shift, Win.
// "cmd" is the Windows key here; only the portable default keys of the
// command table use it for the primary modifier.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/services/keyboard.h"

namespace corvane {

struct KeyStroke {
  std::string key;  // a name of the key vocabulary, lower case
  bool control = false;
  bool alt = false;
  bool meta = false;  // the Windows key, "cmd" in texts
  bool shift = false;

  // Fails with KeymapFormatError: "Repeated modifier in ", "Expected one
  // key in " or "Unknown key in ", followed by the text in double quotes.
  static KeyStroke parse(std::string_view text);
  std::string toString() const;
  bool operator==(const KeyStroke&) const = default;
};

struct KeyStrokeHash {
  std::size_t operator()(const KeyStroke& s) const;
};

// True for a name of the key vocabulary: 26 named keys, a-z, 0-9, f1-f24.
bool isKeyName(std::string_view key);

enum class KeymapContext { workspace, terminal, swarmChat, picker, project };
inline constexpr std::array<KeymapContext, 5> kKeymapContexts = {
    KeymapContext::workspace, KeymapContext::terminal, KeymapContext::swarmChat,
    KeymapContext::picker, KeymapContext::project};
// The value name ("swarmChat"), used in the file's "when" and in errors.
std::string_view keymapContextName(KeymapContext c);
// Case-sensitive; none for any other text.
std::optional<KeymapContext> keymapContextNamed(std::string_view name);

// One to four strokes bound to a command (none unbinds) in a context.
class KeyBinding {
 public:
  // Fails with "Use one to four keys in a sequence".
  KeyBinding(std::vector<KeyStroke> strokes, std::optional<std::string> command, KeymapContext context,
             bool custom = false, bool outsideTerminal = false);
  const std::vector<KeyStroke>& strokes() const { return strokes_; }
  const std::optional<std::string>& command() const { return command_; }
  KeymapContext context() const { return context_; }
  bool custom() const { return custom_; }
  // An alias that does not apply while a terminal has the focus.
  bool outsideTerminal() const { return outsideTerminal_; }
  // The strokes' canonical texts joined by one space.
  std::string text() const;

 private:
  std::vector<KeyStroke> strokes_;
  std::optional<std::string> command_;
  KeymapContext context_;
  bool custom_;
  bool outsideTerminal_;
};

// The canonical text of a sequence: strokes joined by one space.
std::string strokesText(const std::vector<KeyStroke>& strokes);

// The stroke of a logical key with the given modifiers; none for a key
// outside the vocabulary (a modifier alone, a media key).
std::optional<KeyStroke> keyStrokeFor(ui::LogicalKey key, bool control, bool alt, bool meta, bool shift);
// keyStrokeFor of the event's key with the keyboard's modifiers now.
std::optional<KeyStroke> keyStrokeForEvent(const ui::KeyEvent& event, const ui::HardwareKeyboard& keyboard);

inline constexpr std::string_view controlKeyLabel = "Ctrl";
inline constexpr std::string_view altKeyLabel = "Alt";
inline constexpr std::string_view shiftKeyLabel = "Shift";
inline constexpr std::string_view commandKeyLabel = "Win";
inline constexpr std::string_view chordKeySeparator = "+";

// Key-cap texts: the set modifiers (Ctrl, Alt, Shift, Win), then the key.
std::vector<std::string> describeKeyStrokeKeys(const KeyStroke& s);
std::string describeKeyStroke(const KeyStroke& s);
std::string describeKeyStrokes(const std::vector<KeyStroke>& strokes);
std::string describeKeyBinding(const KeyBinding& b);

// A trigger key with the modifiers that must be held.
struct KeyActivator {
  ui::LogicalKey trigger;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  bool includeRepeats = true;
};
std::vector<std::string> describeShortcutKeys(const KeyActivator& a);
std::string describeShortcut(const KeyActivator& a);
// The printable label of a key as an activator shows it.
std::string keyLabel(ui::LogicalKey key);

}  // namespace corvane
