#include "app/shortcuts/shortcut_recorder.h"

#include <gtest/gtest.h>

#include "app/shortcuts/corvane_command.h"
#include "app/shortcuts/default_bindings.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/shortcuts/keymap_test_support.h"
#include "app/shortcuts/shortcuts_view_test_support.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;
using namespace keymap_test;
using C = KeymapContext;

KeyboardLesson lessonOf(const std::string& command, C context) {
  for (const KeyboardLesson& l : keyboardLessons(AppKeymap()))
    if (l.command == command && l.context == context) return l;
  throw std::runtime_error("no lesson " + command);
}

TEST(ShortcutRecorderCheck, Table) {
  struct Case {
    const char* command;
    C context;
    const char* stroke;
    std::optional<std::string> message;
  } cases[] = {
      {"pane.zoom", C::workspace, "k", "Add Ctrl or Alt — a key on its own would type instead."},
      {"pane.zoom", C::workspace, "shift+k", "Add Ctrl or Alt — a key on its own would type instead."},
      {"pane.zoom", C::workspace, "f5", std::nullopt},
      {"pane.zoom", C::workspace, "down", "Add Ctrl or Alt — a key on its own would type instead."},
      {"picker.accept", C::picker, "down", "↓ is already used by Next result in search."},
      {"picker.accept", C::picker, "pagedown", "Page Down is already used by Page down in the results in search."},
      {"pane.zoom", C::workspace, "ctrl+shift+z", std::nullopt},
      {"pane.zoom", C::workspace, "ctrl+shift+c", "Ctrl+Shift+C is already used by Copy in the terminal."},
      {"pane.zoom", C::workspace, "ctrl+shift+p", "Ctrl+Shift+P is already used by Search commands."},
      {"pane.zoom", C::workspace, "ctrl+shift+a", "Ctrl+Shift+A is already used by Select all in the terminal."},
      {"pane.zoom", C::workspace, "alt+1", "Alt+1 is already used by Take row 1 in search."},
      {"pane.zoom", C::workspace, "alt+shift+down", "Alt+Shift+↓ is already used by Move the pane down."},
      {"pane.zoom", C::workspace, "ctrl+alt+q", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checkRecordedStroke(*corvaneDefaultKeymap(), lessonOf(c.command, c.context), KeyStroke::parse(c.stroke)),
              c.message)
        << c.stroke;
}

TEST(ConflictPlace, Table) {
  EXPECT_EQ(conflictPlace(std::nullopt), " in the terminal");
  EXPECT_EQ(conflictPlace(C::workspace), "");
  EXPECT_EQ(conflictPlace(C::terminal), " in agent input");
  EXPECT_EQ(conflictPlace(C::swarmChat), " in Swarm chat");
  EXPECT_EQ(conflictPlace(C::picker), " in search");
  EXPECT_EQ(conflictPlace(C::project), " in the project menu");
}

struct RecorderFixture : KeyboardViewFixture {
  int closed = 0;

  RecorderFixture() : KeyboardViewFixture({600, 200}) {}
  void open(const std::string& command) {
    KeyboardLesson lesson;
    for (const KeyboardLesson& l : keyboardLessons(*keymap))
      if (l.command == command && l.context == C::workspace) lesson = l;
    mount([this, lesson] {
      return make<ShortcutRecorder>({.keymap = keymap.get(), .lesson = lesson, .onClose = [this] { ++closed; }});
    });
  }
};

TEST(ShortcutRecorder, RecordsChecksAndSaves) {
  RecorderFixture f;
  f.open("pane.zoom");
  EXPECT_EQ(f.t.focused()->debugLabel(), "Record a shortcut");
  EXPECT_TRUE(f.shows("Press keys…"));
  EXPECT_TRUE(f.shows("Return saves · Esc cancels"));
  // A lone modifier records nothing; Enter with nothing recorded does nothing.
  f.press({}, LogicalKey::shiftLeft());
  f.press({}, LogicalKey::enter());
  EXPECT_TRUE(f.shows("Press keys…"));
  EXPECT_EQ(f.closed, 0);

  f.press({LogicalKey::controlLeft(), LogicalKey::shiftLeft()}, LogicalKey::character(U'c'));
  EXPECT_TRUE(f.shows("Ctrl+Shift+C is already used by Copy in the terminal."));
  f.press({}, LogicalKey::enter());
  EXPECT_EQ(f.closed, 0);

  f.press({LogicalKey::controlLeft(), LogicalKey::altLeft()}, LogicalKey::character(U'y'));
  EXPECT_TRUE(f.shows("Ctrl+Alt+Y is free."));
  f.press({}, LogicalKey::enter());
  EXPECT_EQ(f.closed, 1);
  EXPECT_EQ(f.keymap->hint("pane.zoom"), "Ctrl+Alt+Y");
  EXPECT_FALSE(f.store->current()->match(C::workspace, strokes("ctrl+shift+z")).command);
}

TEST(ShortcutRecorder, EscapeClosesWithoutWriting) {
  RecorderFixture f;
  f.open("pane.zoom");
  f.press({LogicalKey::controlLeft(), LogicalKey::altLeft()}, LogicalKey::character(U'y'));
  f.press({}, LogicalKey::escape());
  EXPECT_EQ(f.closed, 1);
  EXPECT_FALSE(LocalFileSystem::instance().exists(f.file));
}

TEST(ShortcutRecorder, ABrokenFileFailsTheSave) {
  RecorderFixture f;
  LocalFileSystem::instance().writeFile(f.file, "{ \"bindings\": 7 }");
  f.open("pane.zoom");
  f.press({LogicalKey::controlLeft(), LogicalKey::altLeft()}, LogicalKey::character(U'y'));
  f.press({}, LogicalKey::enter());
  EXPECT_EQ(f.closed, 0);
  EXPECT_TRUE(f.shows("Could not save: bindings must be an array of at most 512 entries"));
  EXPECT_EQ(*LocalFileSystem::instance().readFile(f.file), "{ \"bindings\": 7 }");
}

}  // namespace
}  // namespace corvane
