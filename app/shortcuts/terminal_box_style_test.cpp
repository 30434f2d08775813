#include "app/shortcuts/terminal_box_style.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(BoxKeyLabel, Replacements) {
  struct Case {
    const char* shown;
    const char* box;
  } cases[] = {
      {"Ctrl+↵", "Ctrl+enter"},
      {"Shift+⇥ Esc", "Shift+tab esc"},
      {"⌃⌥⇧⌘K", "ctrl-alt-shift-cmd-K"},
  };
  for (const Case& c : cases) EXPECT_EQ(boxKeyLabel(c.shown), c.box) << c.shown;
}

}  // namespace
}  // namespace corvane
