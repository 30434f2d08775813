// The browser and the practice dialog painted by the Qt backend offscreen
// in both themes: nothing overflows or fails to build, and the pictures
// are not blank. With CORVANE_SHOT_DIR set the pictures are kept there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/shortcuts/keyboard_practice.h"
#include "app/shortcuts/shortcuts_browser.h"
#include "app/shortcuts/shortcuts_view_test_support.h"
#include "tools/gallery/gallery.h"
#include "ui/widgets/basic.h"

// fontconfig keeps the fonts it matched until the process ends; under
// LeakSanitizer that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace corvane {
namespace {

using namespace ui;
using namespace keymap_test;

void expectClean(const gallery::GalleryShot& shot) { EXPECT_EQ(gallery::shotProblems(shot), ""); }

TEST(ShortcutsScreens, BrowserAndPracticeInBothThemes) {
  TempDir dir;
  const char* kept = std::getenv("CORVANE_SHOT_DIR");
  const std::string out = kept ? kept : dir.path();
  MemoryKeyValueStore memory;
  BuildContext* home = nullptr;
  gallery::GalleryEntry browser{
      "shortcuts-browser", {900, 620}, [](bool) -> ViewPtr {
        return make<SizedBox>({.width = 880.0, .height = 600.0, .child = make<ShortcutsBrowser>({.onClose = [] {}})});
      }};
  gallery::GalleryEntry practice{"keyboard-practice",
                                 {900, 700},
                                 [&home](bool) -> ViewPtr {
                                   return make<Builder>({.builder = [&home](BuildContext& c) -> ViewPtr {
                                     home = &c;
                                     return SizedBox::shrink();
                                   }});
                                 },
                                 [&](ViewTester& t) {
                                   showKeyboardPractice(*home, {.store = &memory}).ignore();
                                   t.pump();
                                   t.pump();
                                   t.typeText("pane");
                                   t.pump();
                                 }};
  // A lesson answered right: its result in the preview.
  gallery::GalleryEntry lesson = practice;
  lesson.name = "keyboard-practice-lesson";
  lesson.after = [&](ViewTester& t) {
    std::optional<KeyboardLesson> zoom;
    for (const KeyboardLesson& l : keyboardLessons(AppKeymap()))
      if (l.command == "pane.zoom") zoom = l;
    showKeyboardPractice(*home, {.initialLesson = zoom, .store = &memory}).ignore();
    t.pump();
    t.pump();
    for (LogicalKey k : {LogicalKey::controlLeft(), LogicalKey::shiftLeft(), LogicalKey::character(U'z')})
      t.sendKeyEvent({KeyEventKind::down, k, {k.id}});
    t.pump();
  };
  for (bool dark : {true, false}) {
    expectClean(gallery::renderShot(browser, dark, gallery::GalleryState::normal, out));
    expectClean(gallery::renderShot(practice, dark, gallery::GalleryState::normal, out));
    expectClean(gallery::renderShot(lesson, dark, gallery::GalleryState::normal, out));
  }
}

}  // namespace
}  // namespace corvane
