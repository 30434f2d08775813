// The small editor that records one stroke for one lesson's command,
// says at once whether the stroke is free or what uses it, and saves it as
// the command's only key in its context; it can also put the defaults back.
//
//   make<ShortcutRecorder>({.keymap = &keymap, .lesson = lesson, .onClose = close});
//
// It wraps itself in a KeymapHost that runs nothing, so the workspace's
// keys stay quiet while it has focus.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shortcuts/keyboard_lesson.h"
#include "ui/widgets/framework.h"

namespace corvane {

// What is wrong with recording `stroke` for the lesson, or none.
std::optional<std::string> checkRecordedStroke(const ResolvedKeymap& keymap, const KeyboardLesson& lesson,
                                               const KeyStroke& stroke);
// " in the terminal", "", " in agent input", " in Swarm chat", " in search", " in the project menu".
std::string conflictPlace(std::optional<KeymapContext> context);
// True when a custom binding or unbound defaults changed the lesson's keys.
bool lessonCustomized(const ResolvedKeymap& keymap, const std::vector<KeyBinding>& defaults,
                      const KeyboardLesson& lesson);

class ShortcutRecorder final : public ui::StatefulView {
 public:
  struct Args {
    AppKeymap* keymap = nullptr;
    KeyboardLesson lesson{};
    std::function<void()> onClose{};
    ui::Key key{};
  };
  explicit ShortcutRecorder(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
