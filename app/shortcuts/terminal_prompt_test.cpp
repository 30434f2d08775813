#include "app/shortcuts/terminal_prompt.h"

#include <gtest/gtest.h>

#include "app/shortcuts/keymap_host.h"
#include "app/shortcuts/open_keyboard_config.h"
#include "app/shortcuts/shortcuts_view_test_support.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;
using namespace keymap_test;

TEST(TerminalPromptKeys, WithoutAKeymapEnterOnTheFieldAcceptsAndEscapeOrControlCancels) {
  struct Case {
    bool control;
    LogicalKey key;
    int accepts, cancels;
    bool onField = false;
  } cases[] = {
      {false, LogicalKey::enter(), 1, 0, true},  {false, LogicalKey::enter(), 0, 0},
      {true, LogicalKey::character(U'm'), 1, 0}, {false, LogicalKey::escape(), 0, 1},
      {true, LogicalKey::character(U'c'), 0, 1}, {true, LogicalKey::character(U'g'), 0, 1},
      {true, LogicalKey::character(U'['), 0, 1}, {false, LogicalKey::character(U'c'), 0, 0},
      {true, LogicalKey::character(U'x'), 0, 0},
  };
  for (const Case& c : cases) {
    KeyboardViewFixture f({300, 200}, false);
    int accepts = 0, cancels = 0;
    FocusNode field("Name field");
    f.t.mount(make<TerminalPromptKeys>({.onAccept = [&] { ++accepts; },
                                        .onCancel = [&] { ++cancels; },
                                        .field = &field,
                                        .child = make<Focus>({.focusNode = &field, .child = SizedBox::shrink()})}));
    f.settle();
    EXPECT_EQ(f.focusedLabel(), "Terminal prompt");
    if (c.onField) {
      field.requestFocus();
      f.settle();
    }
    std::vector<LogicalKey> mods;
    if (c.control) mods.push_back(LogicalKey::controlLeft());
    f.press(mods, c.key);
    EXPECT_EQ(accepts, c.accepts) << c.key.id;
    EXPECT_EQ(cancels, c.cancels) << c.key.id;
    f.t.mount(SizedBox::shrink());
    f.settle();
  }
}

TEST(TerminalPromptKeys, WhileComposingEnterAndEscapeGoToTheInputMethod) {
  for (bool keymap : {false, true}) {
    KeyboardViewFixture f({300, 200}, keymap);
    int accepts = 0, cancels = 0;
    bool composing = true;
    FocusNode field("Name field");
    auto prompt = make<TerminalPromptKeys>({.onAccept = [&] { ++accepts; },
                                            .onCancel = [&] { ++cancels; },
                                            .field = &field,
                                            .isComposing = [&] { return composing; },
                                            .child = make<Focus>({.focusNode = &field, .child = SizedBox::shrink()})});
    if (keymap) {
      f.mount([&] { return make<KeymapHost>({.keymap = f.keymap.get(), .enabled = [] { return false; }, .child = prompt}); });
    } else {
      f.t.mount(prompt);
      f.settle();
    }
    field.requestFocus();
    f.settle();
    f.press({}, LogicalKey::enter());
    f.press({}, LogicalKey::escape());
    EXPECT_EQ(accepts + cancels, 0) << keymap;
    composing = false;
    f.press({}, LogicalKey::escape());
    EXPECT_EQ(cancels, 1) << keymap;
    f.t.mount(SizedBox::shrink());
    f.settle();
  }
}

TEST(TerminalPromptHints, PickerCommandTexts) {
  EXPECT_EQ(terminalPromptHintIn(nullptr, "picker.cancel", "esc"), "esc");
  KeyboardViewFixture f({300, 200});
  EXPECT_EQ(terminalPromptHintIn(f.keymap.get(), "picker.no_such_command", "esc"), "click");
  EXPECT_EQ(terminalPromptHintIn(f.keymap.get(), "picker.cancel", "esc"), "Esc");
}

TEST(BoxAnnouncer, SpeaksEachTextOnceUntilReset) {
  std::vector<std::string> spoken;
  BoxAnnouncer a;
  a.speak = [&](const std::string& m) { spoken.push_back(m); };
  a.row("Rename failed");
  a.row("Rename failed");
  EXPECT_EQ(spoken.size(), 1u);
  a.row(std::nullopt);
  a.row("Rename failed");
  EXPECT_EQ(spoken.size(), 2u);
}

TEST(TerminalPromptKeys, UnderAKeymapThePickerCommandsRunTheActions) {
  KeyboardViewFixture f({300, 200});
  int next = 0, previous = 0, cancels = 0;
  f.mount([&] {
    // Each key runs its action once: through the keymap, or the prompt's own keys.
    return make<KeymapHost>({.keymap = f.keymap.get(),
                             .enabled = [] { return false; },
                             .child = make<TerminalPromptKeys>({.onCancel = [&] { ++cancels; },
                                                                .onNext = [&] { ++next; },
                                                                .onPrevious = [&] { ++previous; },
                                                                .child = SizedBox::shrink()})});
  });
  f.press({}, LogicalKey::arrowDown());
  f.press({}, LogicalKey::arrowDown());
  f.press({}, LogicalKey::arrowUp());
  f.press({}, LogicalKey::escape());
  EXPECT_EQ(next, 2);
  EXPECT_EQ(previous, 1);
  EXPECT_EQ(cancels, 1);
}

TEST(FileUrlOf, EscapesEverythingButPlainPathBytes) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/home/ana/.config/corvane/keybindings.jsonc", "file:///home/ana/.config/corvane/keybindings.jsonc"},
      {"/home/a b/k#1?.jsonc", "file:///home/a%20b/k%231%3F.jsonc"},
      {"/tmp/100%/x", "file:///tmp/100%25/x"},
      {"/home/zoë/k", "file:///home/zo%C3%AB/k"},
      {"/tmp/a;rm -rf ~", "file:///tmp/a%3Brm%20-rf%20~"},
  };
  for (const Case& c : cases) EXPECT_EQ(fileUrlOf(c.path), c.url) << c.path;
}

}  // namespace
}  // namespace corvane
