#include "app/settings_screen/settings_sections.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using S = SettingsSection;

// "Group: Section, Section | Group: ..." for one search text.
std::string listed(std::string_view query) {
  std::string out;
  for (const SettingsGroup& g : settingsGroupsMatching(query)) {
    if (!out.empty()) out += " | ";
    out += g.title + ":";
    for (SettingsSection s : g.sections) out += " " + std::string(settingsSectionTitle(s));
  }
  return out;
}

TEST(SettingsSections, TheNavigationListsNeitherPrivacyNorDebug) {
  EXPECT_EQ(listed(""),
            ": Account | General: Appearance Notifications Keyboard shortcuts | Agents: Connectors Usage | "
            "Labs: Tab invites Experimental | Help: About");
  EXPECT_EQ(settingsGroups(), settingsGroupsFor());
}

TEST(SettingsSections, ASearchKeepsWholeGroupsByTitleAndSectionsByTitleOrKeyword) {
  struct Case {
    const char* query;
    const char* listed;
  } cases[] = {
      {" Theme ", "General: Appearance"},
      {"labs", "Labs: Tab invites Experimental"},
      {"privacy", "Labs: Experimental"},
      {"debug", ""},
      {"general", "General: Appearance Notifications Keyboard shortcuts"},
      {"SHARED TAB", "Labs: Tab invites"},
      {"   ", ": Account | General: Appearance Notifications Keyboard shortcuts | Agents: Connectors Usage | "
             "Labs: Tab invites Experimental | Help: About"},
  };
  for (const Case& c : cases) EXPECT_EQ(listed(c.query), c.listed) << c.query;
}

}  // namespace
}  // namespace corvane
