// The chord state of one keymap host: turns strokes into commands,
// following multi-stroke sequences, and remembers which physical keys it
// consumed so their key-ups are consumed too.
//
//   KeymapDispatch d(keymap);
//   auto r = d.dispatch({.stroke = s, .key = physical, .focus = node, .context = ctx,
//                        .canRun = can, .repeatable = repeats});
//   if (r.command) run(*r.command);
//
// A pending sequence waits without a time limit; it ends on a completing
// stroke, Escape, an unmapped key, a stroke that leads nowhere, a change of
// focus or context, a new keymap, composing input or suspend().
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/shortcuts/resolved_keymap.h"
#include "ui/services/keyboard.h"

namespace corvane {

enum class KeymapKeyPhase { down, repeat, up };

struct KeymapDispatchResult {
  bool handled = false;
  std::optional<std::string> command;  // the command to run now
};

struct KeymapKeyInput {
  std::optional<KeyStroke> stroke{};
  KeymapKeyPhase phase = KeymapKeyPhase::down;
  ui::PhysicalKey key{};
  const void* focus = nullptr;  // identity of the primary focus
  KeymapContext context = KeymapContext::workspace;
  bool modifier = false;              // the key is a modifier key
  bool composing = false;             // an input method is composing
  bool outsideTerminalBlock = false;  // aliases count as no match
  std::function<bool(const std::string&)> canRun{};
  std::function<bool(const std::string&)> repeatable{};
};

class KeymapDispatch {
 public:
  explicit KeymapDispatch(std::shared_ptr<const ResolvedKeymap> keymap) : keymap_(std::move(keymap)) {}

  const std::vector<KeyStroke>& pending() const { return strokes_; }
  void cancel();
  // cancel() and forget every held key (the window went inactive).
  void suspend();
  // Whether the key's down was consumed; forgets it.
  bool release(ui::PhysicalKey key);
  // Takes another keymap object and cancels.
  void update(std::shared_ptr<const ResolvedKeymap> keymap);
  KeymapDispatchResult dispatch(const KeymapKeyInput& in);

 private:
  KeymapDispatchResult consume(ui::PhysicalKey key, std::optional<std::string> command = std::nullopt);

  std::shared_ptr<const ResolvedKeymap> keymap_;
  std::vector<KeyStroke> strokes_;
  std::set<ui::PhysicalKey> held_;
  const void* focus_ = nullptr;
  KeymapContext context_ = KeymapContext::workspace;
};

// Whether a focused text field keeps the stroke for its own editing:
// Home and End (with Ctrl or Shift), Ctrl with Left, Right, Backspace or
// Delete (with Shift); never a stroke with Alt or Win.
bool textFieldKeepsStroke(const std::optional<KeyStroke>& s);

}  // namespace corvane
