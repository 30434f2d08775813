#include "app/shortcuts/keymap_dispatch.h"

#include "app/shortcuts/corvane_command.h"

namespace corvane {

void KeymapDispatch::cancel() {
  strokes_.clear();
  focus_ = nullptr;
  context_ = KeymapContext::workspace;
}

void KeymapDispatch::suspend() {
  cancel();
  held_.clear();
}

bool KeymapDispatch::release(ui::PhysicalKey key) { return held_.erase(key) != 0; }

void KeymapDispatch::update(std::shared_ptr<const ResolvedKeymap> keymap) {
  if (keymap == keymap_) return;
  keymap_ = std::move(keymap);
  cancel();
}

KeymapDispatchResult KeymapDispatch::consume(ui::PhysicalKey key, std::optional<std::string> command) {
  held_.insert(key);
  return {true, std::move(command)};
}

KeymapDispatchResult KeymapDispatch::dispatch(const KeymapKeyInput& in) {
  if (in.phase == KeymapKeyPhase::up) return {release(in.key), std::nullopt};
  if (in.composing) {
    cancel();
    return {};
  }
  if (!strokes_.empty() && (in.focus != focus_ || in.context != context_)) cancel();
  if (!in.stroke) {
    if (in.modifier || strokes_.empty()) return {};
    cancel();
    return consume(in.key);
  }
  if (in.phase == KeymapKeyPhase::repeat && !strokes_.empty()) return {held_.count(in.key) != 0, std::nullopt};
  bool wasPending = !strokes_.empty();
  const KeyStroke& s = *in.stroke;
  if (wasPending && s == KeyStroke{"escape"}) {
    cancel();
    return consume(in.key);
  }
  std::vector<KeyStroke> sequence = strokes_;
  sequence.push_back(s);
  KeymapMatch m = keymap_->match(in.context, sequence);
  if (in.outsideTerminalBlock && m.outsideTerminal) m = {};
  if (m.hasContinuations) {
    if (!wasPending) {
      focus_ = in.focus;
      context_ = in.context;
    }
    strokes_ = std::move(sequence);
    return consume(in.key);
  }
  cancel();
  std::optional<std::string> k = m.command;
  if (!k || !corvaneCommandActive(*k)) {
    if (wasPending) return consume(in.key);
    return {};
  }
  bool runs = in.canRun && in.canRun(*k);
  bool picker = in.context == KeymapContext::picker || in.context == KeymapContext::project;
  if (picker && !wasPending && !runs) return {};
  bool repeats = in.repeatable && in.repeatable(*k);
  if (runs && (in.phase == KeymapKeyPhase::down || repeats)) return consume(in.key, k);
  return consume(in.key);
}

bool textFieldKeepsStroke(const std::optional<KeyStroke>& s) {
  if (!s || s->meta || s->alt) return false;
  if (s->key == "home" || s->key == "end") return true;
  return s->control && (s->key == "left" || s->key == "right" || s->key == "backspace" || s->key == "delete");
}

}  // namespace corvane
