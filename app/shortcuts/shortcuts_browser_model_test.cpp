#include "app/shortcuts/shortcuts_browser_model.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

std::vector<std::string> headings(const std::vector<BrowserSection>& s) {
  std::vector<std::string> out;
  for (const BrowserSection& x : s) out.push_back(x.heading);
  return out;
}

TEST(ShortcutsBrowserModel, SectionsAndOrder) {
  auto sections = browserSections(keyboardLessons(AppKeymap()), "");
  EXPECT_EQ(headings(sections), (std::vector<std::string>{"General", "Workspace", "Panes", "Actions",
                                                          "Search & creation", "Prompt editing", "Swarm chat box"}));
  const auto& general = sections[0].lessons;
  ASSERT_FALSE(general.empty());
  for (std::size_t i = 1; i < general.size(); ++i) EXPECT_LE(general[i - 1].title, general[i].title);
  for (const KeyboardLesson& l : browserVisible(sections)) EXPECT_FALSE(l.bindings.empty()) << l.command;
}

TEST(ShortcutsBrowserModel, Filter) {
  struct Case {
    const char* filter;
    const char* contains;  // a command that must be shown, or nullptr for none at all
  } cases[] = {
      {"zoom pane", "pane.zoom"}, {"PANE zoom", "pane.zoom"}, {"ctrl+shift+z", "pane.zoom"},
      {"Ctrl+Shift+Z", "pane.zoom"}, {"erase previous", "edit.word"}, {"no such thing here", nullptr},
  };
  auto lessons = keyboardLessons(AppKeymap());
  for (const Case& c : cases) {
    auto visible = browserVisible(browserSections(lessons, c.filter));
    if (!c.contains) {
      EXPECT_TRUE(visible.empty()) << c.filter;
      continue;
    }
    EXPECT_TRUE(std::any_of(visible.begin(), visible.end(), [&](const KeyboardLesson& l) { return l.command == c.contains; }))
        << c.filter;
  }
  // Every shown lesson of a stroke filter has that stroke.
  for (const KeyboardLesson& l : browserVisible(browserSections(lessons, "ctrl+shift")))
    EXPECT_NE(l.keys().find("Ctrl+Shift"), std::string::npos) << l.command;
}

TEST(ShortcutsBrowserModel, CursorSteps) {
  struct Case {
    int cursor, step, count, expected;
  } cases[] = {
      {-1, +1, 5, 0}, {-1, -1, 5, 0}, {0, +1, 5, 1}, {3, +10, 5, 4}, {4, -10, 5, 0}, {-1, +1, 0, -1}, {2, -1, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(moveBrowserCursor(c.cursor, c.step, c.count), c.expected);
}

}  // namespace
}  // namespace corvane
