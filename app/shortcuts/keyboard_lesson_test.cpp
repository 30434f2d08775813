#include "app/shortcuts/keyboard_lesson.h"

#include <gtest/gtest.h>

#include "app/shortcuts/corvane_command.h"
#include "app/shortcuts/keymap_test_support.h"

namespace corvane {
namespace {

using namespace keymap_test;
using C = KeymapContext;

const KeyboardLesson* find(const std::vector<KeyboardLesson>& ls, const std::string& command, C context) {
  for (const KeyboardLesson& l : ls)
    if (l.command == command && l.context == context) return &l;
  return nullptr;
}

TEST(KeyboardLessons, DefaultList) {
  AppKeymap keymap;
  auto ls = keyboardLessons(keymap);
  std::vector<std::string> first;
  for (std::size_t i = 0; i < 8; ++i) first.push_back(ls[i].command + "/" + ls[i].section);
  EXPECT_EQ(first, (std::vector<std::string>{"swarm.new/Essentials", "agent.open/Essentials", "agent.new/Essentials",
                                             "pane.zoom/Essentials", "navigation.commands/Essentials",
                                             "terminal.find/Essentials", "keyboard.help/Essentials",
                                             "swarm.close/Workspace"}));
  const KeyboardLesson* zoom = find(ls, "pane.zoom", C::workspace);
  EXPECT_EQ(zoom->id(), "workspace:pane.zoom:ctrl+shift+z");
  EXPECT_EQ(zoom->keys(), "Ctrl+Shift+Z");
  EXPECT_EQ(find(ls, "swarm.new", C::workspace)->keys(), "Ctrl+Shift+T / Ctrl+T");
  EXPECT_EQ(find(ls, "picker.accept", C::picker)->keys(), "enter / Ctrl+M");
  EXPECT_EQ(find(ls, "picker.accept", C::picker)->section, "Search & creation");
  // Terminal bindings equal the workspace's: one lesson each.
  EXPECT_EQ(find(ls, "pane.zoom", C::terminal), nullptr);
  // Unbound commands still teach; numbered pane focus without keys does not.
  EXPECT_EQ(find(ls, "pane.pin", C::workspace)->id(), "workspace:pane.pin:");
  EXPECT_EQ(find(ls, "pane.focus_3", C::workspace), nullptr);
  EXPECT_NE(find(ls, "pane.focus_left", C::workspace), nullptr);
  for (const char* hidden : {"super_tab.new", "keyboard.practice", "app.daemon", "app.daemon_talk"})
    for (C c : kKeymapContexts) EXPECT_EQ(find(ls, hidden, c), nullptr) << hidden;
  // With aliases kept out of pickers, every text-editing lesson exists.
  for (const char* edit : {"edit.word", "edit.line", "edit.restore", "edit.newline", "edit.backspace", "edit.delete"})
    EXPECT_NE(find(ls, edit, C::picker), nullptr) << edit;
  EXPECT_EQ(ls.back().command, "edit.chat_newline");
  EXPECT_EQ(ls.back().keys(), "Shift+enter / Alt+enter");
}

TEST(KeyboardLessons, DaemonCommandsFollowTheSwitch) {
  daemonCommandsActive().setValue(true);
  auto ls = keyboardLessons(AppKeymap());
  daemonCommandsActive().setValue(false);
  EXPECT_NE(find(ls, "app.daemon_talk", C::workspace), nullptr);
}

TEST(KeyboardLessons, ResultTexts) {
  struct Case {
    KeyboardLesson lesson;
    const char* result;
  } cases[] = {
      {{"pane.zoom", "Zoom or restore the focused pane", "Essentials", C::workspace, {}},
       "[corvane 2 — full workspace]\nPress the same key to restore the other panes."},
      {{"pane.focus_left", "Focus the pane to the left", "Panes", C::workspace, {}},
       "Focus the pane to the left\nThe caret moves to the neighboring pane. Start typing there."},
      {{"creation.project_recent_4", "Use recent project 4", "", C::project, {}},
       "Repo selected\nThe composer now uses this folder on the selected machine."},
      {{"picker.next", "Next result", "", C::picker, {}}, "Next result\nThe focused prompt handles this key."},
      {{"swarm.rename", "Rename Tab", "", C::terminal, {}},
       "Rename Tab\nThe workspace handles this key; ordinary typing stays in the terminal."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lesson.result(), c.result) << c.lesson.command;
}

}  // namespace
}  // namespace corvane
