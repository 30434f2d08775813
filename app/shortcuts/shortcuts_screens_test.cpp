// The browser and the practice dialog painted by the Qt backend offscreen
// in both themes: nothing overflows or fails to build, and the pictures
// are not blank. With CORVANE_SHOT_DIR set the pictures are kept there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/shortcuts/keyboard_practice.h"
#include "app/shortcuts/shortcuts_browser.h"
#include "app/shortcuts/shortcuts_view_test_support.h"
#include "app/shortcuts/agent_end_prompts.h"
#include "app/shortcuts/agent_restart_prompt.h"
#include "app/shortcuts/session_close_prompt.h"
#include "app/shortcuts/terminal_name_prompt.h"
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
  // The agent rename prompt after a refused save.
  gallery::GalleryEntry rename = practice;
  rename.name = "agent-rename-prompt";
  rename.size = {700, 360};
  rename.after = [&](ViewTester& t) {
    showAgentRenameDialog(*home, {.machineName = "Studio",
                                  .currentName = "fix-login",
                                  .rename = [](std::string) {
                                    return Future<NameSaveResult>::ready("Rename failed: AGENT_STOPPING");
                                  }})
        .ignore();
    t.pump();
    t.pump();
    t.pressKey(LogicalKey::enter());
    t.pump();
    t.pump();
  };
  // The stop prompt while its stop runs.
  Completer<AgentEndResult> stopping;
  gallery::GalleryEntry stop = rename;
  stop.name = "agent-stop-prompt";
  stop.after = [&](ViewTester& t) {
    confirmDeleteAgent(*home, {.name = "fix-login", .machineName = "Studio", .pending = stopping.future()}).ignore();
    t.pump();
    t.pump();
  };
  // The restart prompt after an unconfirmed restart.
  gallery::GalleryEntry restart = rename;
  restart.name = "agent-restart-prompt";
  restart.after = [&](ViewTester& t) {
    PromptRestartAttempt attempt{.name = "fix-login", .engine = "claude", .sent = true,
                                 .lastResult = PromptRestartResult{.message = "The daemon did not confirm the restart in time."}};
    restartCorvane(*home, {.machineName = "Studio", .attempt = [attempt] { return attempt; }}).ignore();
    t.pump();
    t.pump();
  };
  // The close review of a tab with two busy sessions.
  gallery::GalleryEntry review = rename;
  review.name = "session-close-prompt";
  review.size = {700, 420};
  review.after = [&](ViewTester& t) {
    showSessionCloseDialog(*home,
                           {{.name = "builder", .activity = "working", .machine = "Studio"},
                            {.name = "reviewer", .activity = "needs_input", .machine = "Laptop"},
                            {.name = "docs", .activity = "idle", .machine = "Studio"},
                            {.name = "old", .activity = "stopped"}},
                           std::nullopt, nullptr, "Build")
        .ignore();
    t.pump();
    t.pump();
  };
  for (bool dark : {true, false}) {
    expectClean(gallery::renderShot(review, dark, gallery::GalleryState::normal, out));
    expectClean(gallery::renderShot(restart, dark, gallery::GalleryState::normal, out));
    expectClean(gallery::renderShot(stop, dark, gallery::GalleryState::normal, out));
    expectClean(gallery::renderShot(rename, dark, gallery::GalleryState::normal, out));
    expectClean(gallery::renderShot(browser, dark, gallery::GalleryState::normal, out));
    expectClean(gallery::renderShot(practice, dark, gallery::GalleryState::normal, out));
    expectClean(gallery::renderShot(lesson, dark, gallery::GalleryState::normal, out));
  }
}

}  // namespace
}  // namespace corvane
