#include "app/settings_screen/settings_sections.h"

#include <array>

#include "app/core/text_units.h"

namespace corvane {

namespace {

struct SectionFacts {
  SettingsSection section;
  std::string_view name;
  std::string_view title;
  AppGlyph icon;
  std::vector<std::string> keywords;
};

const std::vector<SectionFacts>& sectionFacts() {
  using S = SettingsSection;
  static const std::vector<SectionFacts> facts{
      {S::account, "account", "Account", AppGlyph::lock, {}},
      {S::customize,
       "customize",
       "Appearance",
       AppGlyph::edit,
       {"customize", "status", "workspace", "wallpaper", "terminal", "theme", "colors", "palette", "font"}},
      {S::notifications, "notifications", "Notifications", AppGlyph::info, {}},
      {S::privacy, "privacy", "Privacy", AppGlyph::lock, {}},
      {S::shortcuts, "shortcuts", "Keyboard shortcuts", AppGlyph::keyboard, {}},
      {S::connectors, "connectors", "Connectors", AppGlyph::link, {}},
      {S::usage, "usage", "Usage", AppGlyph::hourglass, {}},
      {S::tabInvites, "tabInvites", "Tab invites", AppGlyph::swapHoriz, {"invite", "shared tab", "trust"}},
      {S::experimental, "experimental", "Experimental", AppGlyph::star, {"privacy", "sharing", "product usage data"}},
      {S::about, "about", "About", AppGlyph::info, {}},
      {S::debug, "debug", "Debug", AppGlyph::terminal, {}},
  };
  return facts;
}

const SectionFacts& factsOf(SettingsSection s) { return sectionFacts()[static_cast<std::size_t>(s)]; }

bool listedSection(SettingsSection s) { return s != SettingsSection::privacy && s != SettingsSection::debug; }

bool containsText(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

}  // namespace

std::string_view settingsSectionTitle(SettingsSection s) { return factsOf(s).title; }
std::string_view settingsSectionName(SettingsSection s) { return factsOf(s).name; }
const std::vector<std::string>& settingsSectionKeywords(SettingsSection s) { return factsOf(s).keywords; }
AppGlyph settingsSectionIcon(SettingsSection s) { return factsOf(s).icon; }

bool settingsSectionMatches(SettingsSection s, std::string_view query) {
  if (containsText(toLowerAscii(settingsSectionTitle(s)), query)) return true;
  for (const std::string& k : settingsSectionKeywords(s)) {
    if (containsText(k, query)) return true;
  }
  return false;
}

std::vector<SettingsGroup> settingsGroupsFor() {
  using S = SettingsSection;
  static const std::array<SettingsGroup, 5> table{{
      {"", {S::account}},
      {"General", {S::customize, S::notifications, S::privacy, S::shortcuts}},
      {"Agents", {S::connectors, S::usage}},
      {"Labs", {S::tabInvites, S::experimental}},
      {"Help", {S::about, S::debug}},
  }};
  std::vector<SettingsGroup> out;
  for (const SettingsGroup& g : table) {
    SettingsGroup kept{g.title, {}};
    for (SettingsSection s : g.sections) {
      if (listedSection(s)) kept.sections.push_back(s);
    }
    if (!kept.sections.empty()) out.push_back(std::move(kept));
  }
  return out;
}

const std::vector<SettingsGroup>& settingsGroups() {
  static const std::vector<SettingsGroup> groups = settingsGroupsFor();
  return groups;
}

std::vector<SettingsGroup> settingsGroupsMatching(std::string_view query) {
  const std::string q = toLowerAscii(trimWhiteSpace(query));
  if (q.empty()) return settingsGroups();
  std::vector<SettingsGroup> out;
  for (const SettingsGroup& g : settingsGroups()) {
    if (containsText(toLowerAscii(g.title), q)) {
      out.push_back(g);
      continue;
    }
    SettingsGroup kept{g.title, {}};
    for (SettingsSection s : g.sections) {
      if (settingsSectionMatches(s, q)) kept.sections.push_back(s);
    }
    if (!kept.sections.empty()) out.push_back(std::move(kept));
  }
  return out;
}

}  // namespace corvane
