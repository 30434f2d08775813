// What the shortcuts browser lists and where its keyboard cursor stands:
// the lessons with keys, filtered by words, grouped in sections, sorted by
// title. Views build from it; it holds no view state of its own.
//
//   auto sections = browserSections(keyboardLessons(keymap), "zoom pane");
//   int cursor = moveBrowserCursor(-1, +1, visibleCount(sections));   // 0
#pragma once

#include <string>
#include <vector>

#include "app/shortcuts/keyboard_lesson.h"

namespace corvane {

struct BrowserSection {
  std::string name;  // the lessons' section
  std::string heading;  // shown: "Essentials" reads "General"
  std::vector<KeyboardLesson> lessons;
};

// The lessons with bindings whose search text holds every word of `filter`.
std::vector<BrowserSection> browserSections(const std::vector<KeyboardLesson>& lessons, const std::string& filter);
// The sections' lessons in cursor order.
std::vector<KeyboardLesson> browserVisible(const std::vector<BrowserSection>& sections);
// The cursor after a step (+1, -1, +10, -10); -1 when nothing is shown.
int moveBrowserCursor(int cursor, int step, int count);

}  // namespace corvane
