// Keyboard lessons: one command in one context with the bindings the
// keymap in force gives it there, or one text-editing key no command owns.
// The browser lists them, practice walks them, the recorder edits one.
//
//   for (const KeyboardLesson& l : keyboardLessons(keymap)) row(l.section, l.title, l.keys());
//
// The list is built anew at each call, so a changed keymap shows at once.
#pragma once

#include <string>
#include <vector>

#include "app/shortcuts/app_keymap.h"

namespace corvane {

struct KeyboardLesson {
  std::string command;
  std::string title;
  std::string section;
  KeymapContext context = KeymapContext::workspace;
  std::vector<KeyBinding> bindings;

  // "<context>:<command>:<bindings joined by |>"; changes with the keys.
  std::string id() const;
  // The bindings' display texts in box form, joined by " / ".
  std::string keys() const;
  // What practice shows once the lesson is done.
  std::string result() const;
};

std::vector<KeyboardLesson> keyboardLessons(const AppKeymap& keymap);

}  // namespace corvane
