// Small builders of accessibility properties for the shared controls.
//
//   make<Semantics>({.properties = semanticsOf({.label = "Dismiss", .flags = bit(SemanticsFlag::isButton)}), ...})
#pragma once

#include <optional>
#include <string>

#include "ui/semantics/semantics_properties.h"
#include "ui/semantics/semantics_update.h"

namespace corvane {

struct SemanticsFields {
  std::optional<std::string> label{}, value{}, tooltip{};
  uint64_t flags = 0;
  bool container = false;
  bool mergeDescendants = false;
};

inline ui::SemanticsProperties semanticsOf(const SemanticsFields& f) {
  ui::SemanticsProperties p;
  p.label = f.label;
  p.value = f.value;
  p.tooltip = f.tooltip;
  p.flags = f.flags;
  p.container = f.container;
  p.mergeDescendants = f.mergeDescendants;
  return p;
}

// A button's flags: enabled or not, and selected when given.
inline uint64_t buttonFlags(bool enabled, std::optional<bool> selected = std::nullopt) {
  using ui::bit;
  using ui::SemanticsFlag;
  uint64_t f = bit(SemanticsFlag::isButton) | bit(SemanticsFlag::hasEnabledState);
  if (enabled) f |= bit(SemanticsFlag::isEnabled);
  if (selected == true) f |= bit(SemanticsFlag::isSelected);
  return f;
}

}  // namespace corvane
