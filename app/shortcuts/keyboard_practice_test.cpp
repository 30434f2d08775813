#include "app/shortcuts/keyboard_practice.h"

#include <gtest/gtest.h>

#include "app/shortcuts/keymap_edits.h"
#include "app/shortcuts/shortcuts_view_test_support.h"

namespace corvane {
namespace {

using namespace ui;
using namespace keymap_test;
using C = KeymapContext;

KeyboardLesson practiceLessonOf(const AppKeymap& keymap, const std::string& command, C context) {
  for (const KeyboardLesson& l : keyboardLessons(keymap))
    if (l.command == command && l.context == context) return l;
  throw std::runtime_error("no lesson " + command);
}

TEST(KeyboardPracticeText, CounterAndStoredValue) {
  EXPECT_EQ(practiceCounterText(3, 120, true), "3/120 practiced");
  EXPECT_EQ(practiceCounterText(3, 120, false), "3 of 120");
  struct Case {
    const char* stored;
    std::vector<std::string> ids;
  } cases[] = {
      {"[\"a\",\"b\"]", {"a", "b"}},
      {"[\"a\",3,null,\"c\",[\"d\"]]", {"a", "c"}},
      {"{\"a\":1}", {}},
      {"\"a\"", {}},
      {"[\"a\"", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(decodePractisedIds(c.stored), c.ids) << c.stored;
}

TEST(KeyboardPracticeText, FilterIsOneSubstring) {
  auto lessons = keyboardLessons(AppKeymap());
  struct Case {
    const char* filter;
    const char* command;
    bool shown;
  } cases[] = {
      {"pane foc", "pane.focus_left", false},
      {"  FOCUS the PANE  ", "pane.focus_left", true},
      {"zoom", "pane.zoom", true},
      {"", "pane.zoom", true},
      {"ctrl+shift+z", "pane.zoom", true},
  };
  for (const Case& c : cases) {
    auto shown = practiceFilter(lessons, c.filter);
    bool found =
        std::any_of(shown.begin(), shown.end(), [&](const KeyboardLesson& l) { return l.command == c.command; });
    EXPECT_EQ(found, c.shown) << c.filter;
  }
}

struct PracticeFixture : KeyboardViewFixture {
  MemoryKeyValueStore memory;
  Future<void> closed;
  PracticeFixture() { mount(); }
  void open(std::optional<KeyboardLesson> lesson) {
    closed =
        showKeyboardPractice(*home, {.keymap = keymap.get(), .initialLesson = std::move(lesson), .store = &memory});
    settle();
  }
  std::size_t routes() { return t.openRoutes().size(); }
};

const LogicalKey kCtrl = LogicalKey::controlLeft();
const LogicalKey kShift = LogicalKey::shiftLeft();

TEST(KeyboardPractice, ARightAnswerIsPractisedSavedAndEnterMovesOn) {
  PracticeFixture f;
  KeyboardLesson zoom = practiceLessonOf(*f.keymap, "pane.zoom", C::workspace);
  f.open(zoom);
  EXPECT_EQ(f.focusedLabel(), "Practice shortcut");
  EXPECT_TRUE(f.shows("Press " + zoom.keys()));

  // Another command's keys: named, and the lesson stays open.
  f.press({kCtrl, kShift}, LogicalKey::character(U'p'));
  EXPECT_TRUE(f.shows("That is Search commands. Try " + zoom.keys() + "."));
  EXPECT_TRUE(f.t.byKey(Key("practice-completed")).empty());

  f.press({kCtrl, kShift}, LogicalKey::character(U'z'));
  EXPECT_FALSE(f.t.byKey(Key("practice-completed")).empty());
  EXPECT_TRUE(f.shows("Shortcut practiced. Enter continues."));
  EXPECT_TRUE(f.shows(zoom.result()));
  ASSERT_FALSE(f.memory.writes.empty());
  EXPECT_EQ(f.memory.writes.back(), "[\"" + zoom.id() + "\"]");

  // Page Down still scrolls a done lesson; only accept and cancel do more.
  f.press({}, LogicalKey::pageDown());
  EXPECT_TRUE(f.shows("Shortcut practiced. Enter continues."));
  f.press({}, LogicalKey::enter());
  auto lessons = practiceFilter(keyboardLessons(*f.keymap), "");
  auto at = std::find_if(lessons.begin(), lessons.end(), [&](const KeyboardLesson& l) { return l.id() == zoom.id(); });
  ASSERT_NE(at + 1, lessons.end());
  EXPECT_TRUE(f.shows((at + 1)->title));
  EXPECT_TRUE(f.t.byKey(Key("practice-completed")).empty());

  // Back shows the list, back again closes the dialog.
  f.press({}, LogicalKey::escape());
  EXPECT_FALSE(f.t.byKey(Key("practice-filter")).empty());
  EXPECT_EQ(f.focusedLabel(), "Practice search");
  EXPECT_EQ(f.routes(), 2u);
  f.t.tap(f.t.one(f.t.byKey(Key("practice-back"))));
  f.settle();
  EXPECT_EQ(f.routes(), 1u);
  EXPECT_TRUE(f.closed.isComplete());
}

TEST(KeyboardPractice, TheListFiltersMovesAndOpensTheSelectedRow) {
  PracticeFixture f;
  f.open(std::nullopt);
  EXPECT_EQ(f.focusedLabel(), "Practice search");
  f.t.typeText("focus the pane");
  f.settle();
  auto rows = practiceFilter(keyboardLessons(*f.keymap), "focus the pane");
  ASSERT_GE(rows.size(), 2u);
  f.press({}, LogicalKey::arrowDown());
  f.press({}, LogicalKey::enter());
  EXPECT_TRUE(f.shows(rows[1].title));
  EXPECT_TRUE(f.shows("Press " + rows[1].keys()));
  f.press({}, LogicalKey::escape());
  f.t.typeText(" nowhere");
  f.settle();
  EXPECT_TRUE(f.shows("No matching shortcuts."));
  f.press({}, LogicalKey::enter());
  EXPECT_TRUE(f.t.byKey(Key("practice-completed")).empty());
  EXPECT_EQ(f.routes(), 2u);
}

TEST(KeyboardPractice, ALessonWithoutKeysIsAnsweredByItsTitle) {
  PracticeFixture f;
  std::optional<KeyboardLesson> bare;
  for (const KeyboardLesson& l : keyboardLessons(*f.keymap))
    if (l.bindings.empty()) {
      bare = l;
      break;
    }
  ASSERT_TRUE(bare);
  f.open(bare);
  EXPECT_EQ(f.focusedLabel(), "Practice command");
  EXPECT_TRUE(f.shows("No shortcut assigned. Find it by name in command search."));
  f.t.typeText("not it");
  f.press({}, LogicalKey::enter());
  EXPECT_TRUE(f.shows("Type " + bare->title + ", then press Enter."));
  f.t.enterText(f.t.one(f.t.byKey(Key("practice-command"))), "  " + bare->title + " ");
  f.press({}, LogicalKey::enter());
  EXPECT_FALSE(f.t.byKey(Key("practice-completed")).empty());
}

TEST(KeyboardPractice, TextEditingLessonsAreJudgedByThePracticeKeys) {
  PracticeFixture f;
  KeyboardLesson word = practiceLessonOf(*f.keymap, "edit.word", C::picker);
  f.open(word);
  f.press({kCtrl}, LogicalKey::character(U'w'));
  EXPECT_FALSE(f.t.byKey(Key("practice-completed")).empty());
}

TEST(KeyboardPractice, StoredIdsCountAndOnlyStringsAreKept) {
  PracticeFixture f;
  KeyboardLesson zoom = practiceLessonOf(*f.keymap, "pane.zoom", C::workspace);
  const int total = int(keyboardLessons(*f.keymap).size());
  f.memory.values[kKeyboardPracticeKey] = "[\"" + zoom.id() + "\", 7, \"gone:old:ctrl+q\"]";
  f.open(std::nullopt);
  EXPECT_TRUE(f.shows("1/" + std::to_string(total) + " practiced"));
  // The loaded set is written back as it was read, strings only.
  ASSERT_FALSE(f.memory.writes.empty());
  EXPECT_EQ(f.memory.writes.back(), "[\"" + zoom.id() + "\",\"gone:old:ctrl+q\"]");
}

TEST(KeyboardPractice, AFailedReadOrWriteNeverSurfaces) {
  PracticeFixture f;
  f.memory.failReads = true;
  f.memory.failWrites = true;
  KeyboardLesson zoom = practiceLessonOf(*f.keymap, "pane.zoom", C::workspace);
  f.open(zoom);
  f.press({kCtrl, kShift}, LogicalKey::character(U'z'));
  EXPECT_FALSE(f.t.byKey(Key("practice-completed")).empty());
  EXPECT_EQ(f.memory.writes.size(), 1u);
}

TEST(KeyboardPractice, RebindingTheOpenLessonReopensItWithTheNewKeys) {
  PracticeFixture f;
  KeyboardLesson zoom = practiceLessonOf(*f.keymap, "pane.zoom", C::workspace);
  f.open(zoom);
  f.press({kCtrl, kShift}, LogicalKey::character(U'z'));
  ASSERT_FALSE(f.t.byKey(Key("practice-completed")).empty());
  f.store
      ->editBindings([](const std::vector<KeyBinding>& custom, const std::vector<KeyBinding>& defaults) {
        return rebindBindings(custom, defaults, "pane.zoom", C::workspace, KeyStroke::parse("ctrl+alt+y"));
      })
      .ignore();
  f.settle();
  EXPECT_TRUE(f.t.byKey(Key("practice-completed")).empty());
  EXPECT_TRUE(f.shows("Press Ctrl+Alt+Y"));
}

}  // namespace
}  // namespace corvane
