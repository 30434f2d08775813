// The settings screen's sections, their titles and search words, and the
// titled groups of its navigation column.
//
//   for (const SettingsGroup& g : settingsGroupsMatching(" Theme ")) ...  // General: Appearance
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/shared/app_icon.h"

namespace corvane {

enum class SettingsSection {
  account,
  customize,
  notifications,
  privacy,
  shortcuts,
  connectors,
  usage,
  tabInvites,
  experimental,
  about,
  debug,
};

std::string_view settingsSectionTitle(SettingsSection s);
// The value's name ("tabInvites").
std::string_view settingsSectionName(SettingsSection s);
const std::vector<std::string>& settingsSectionKeywords(SettingsSection s);
AppGlyph settingsSectionIcon(SettingsSection s);
// `query` already trimmed and lower-cased.
bool settingsSectionMatches(SettingsSection s, std::string_view query);

struct SettingsGroup {
  std::string title;  // may be empty
  std::vector<SettingsSection> sections;
  bool operator==(const SettingsGroup&) const = default;
};

// The table's groups with only their listed sections (never `privacy`,
// never a hidden one); groups left empty are dropped.
std::vector<SettingsGroup> settingsGroupsFor();
const std::vector<SettingsGroup>& settingsGroups();
inline constexpr SettingsSection kDefaultSettingsSection = SettingsSection::account;

// The groups the navigation lists for a search text: all for a blank one;
// else a group whose title contains it whole, the others cut to the
// sections that match.
std::vector<SettingsGroup> settingsGroupsMatching(std::string_view query);

}  // namespace corvane
