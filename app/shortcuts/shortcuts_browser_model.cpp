#include "app/shortcuts/shortcuts_browser_model.h"

#include <algorithm>

namespace corvane {
namespace {

constexpr const char* kSectionOrder[] = {"Essentials", "Workspace", "Panes", "Actions", "Search & creation",
                                         "Agent input overrides"};

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

std::vector<std::string> words(const std::string& filter) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : lowerAscii(filter)) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::string searchText(const KeyboardLesson& l) {
  std::string text = l.title + " " + l.section + " " + l.keys();
  for (const KeyBinding& b : l.bindings) text += " " + b.text();
  return lowerAscii(text);
}

}  // namespace

std::vector<BrowserSection> browserSections(const std::vector<KeyboardLesson>& lessons, const std::string& filter) {
  std::vector<std::string> want = words(filter);
  std::vector<BrowserSection> sections;
  for (const char* name : kSectionOrder) sections.push_back({name, name == std::string("Essentials") ? "General" : name, {}});
  for (const KeyboardLesson& l : lessons) {
    if (l.bindings.empty()) continue;
    std::string text = searchText(l);
    if (!std::all_of(want.begin(), want.end(), [&](const std::string& w) { return text.find(w) != std::string::npos; }))
      continue;
    auto it = std::find_if(sections.begin(), sections.end(), [&](const BrowserSection& s) { return s.name == l.section; });
    if (it == sections.end()) {
      sections.push_back({l.section, l.section, {}});
      it = std::prev(sections.end());
    }
    it->lessons.push_back(l);
  }
  std::erase_if(sections, [](const BrowserSection& s) { return s.lessons.empty(); });
  for (BrowserSection& s : sections)
    std::stable_sort(s.lessons.begin(), s.lessons.end(),
                     [](const KeyboardLesson& a, const KeyboardLesson& b) { return a.title < b.title; });
  return sections;
}

std::vector<KeyboardLesson> browserVisible(const std::vector<BrowserSection>& sections) {
  std::vector<KeyboardLesson> out;
  for (const BrowserSection& s : sections) out.insert(out.end(), s.lessons.begin(), s.lessons.end());
  return out;
}

int moveBrowserCursor(int cursor, int step, int count) {
  if (count <= 0) return -1;
  return std::clamp(cursor + step, 0, count - 1);
}

}  // namespace corvane
