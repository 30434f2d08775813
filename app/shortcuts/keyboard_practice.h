// Keyboard practice: a dialog that lists every keyboard lesson, asks for a
// lesson's keys (or, without keys, its command's title), judges what the
// keymap makes of each press without running it, and keeps the practised
// lessons' ids under "keyboard_practice_v1" in the per-user store.
//
//   showKeyboardPractice(context, {.initialLesson = lesson});
//
// The dialog wraps itself in a KeymapHost that runs nothing, so while it
// has the focus no workspace command runs; in an open lesson every command
// the keymap resolves is judged instead.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "app/shortcuts/keyboard_lesson.h"
#include "ui/widgets/framework.h"

namespace corvane {

inline constexpr const char* kKeyboardPracticeKey = "keyboard_practice_v1";

// The lessons whose title, section and keys, lower-cased, hold the trimmed,
// lower-cased filter as one substring.
std::vector<KeyboardLesson> practiceFilter(const std::vector<KeyboardLesson>& lessons, const std::string& filter);
// "N/M practiced" when wide, else "N of M".
std::string practiceCounterText(int practised, int total, bool wide);
// The strings of a stored JSON list, in order; nothing for any other value.
std::vector<std::string> decodePractisedIds(const std::string& stored);

class KeyboardPractice final : public ui::StatefulView {
 public:
  struct Args {
    std::optional<KeyboardLesson> initialLesson{};
    AppKeymap* keymap = nullptr;          // none: the built-in defaults
    LocalKeyValueStore* store = nullptr;  // none: nothing is read or written
    ui::Key key{};
  };
  explicit KeyboardPractice(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

struct KeyboardPracticeOptions {
  AppKeymap* keymap = nullptr;  // none: the keymap published above the context
  std::optional<KeyboardLesson> initialLesson{};
  LocalKeyValueStore* store = nullptr;  // none: CorvaneFileStore::shared()
};

// Completes when the dialog closes.
Future<void> showKeyboardPractice(ui::BuildContext& context, KeyboardPracticeOptions options = {});

}  // namespace corvane
