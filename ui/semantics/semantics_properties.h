// What a view says about itself for accessibility. The rendering layer turns
// these into nodes: annotated boxes become nodes, unannotated ones pass their
// children through, `container` always makes a node, `mergeDescendants`
// folds everything below into one node, `blockPrevious` hides what was
// painted before it (overlays), `exclude` hides the subtree.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/semantics/semantics_node.h"

namespace corvane::ui {

struct SemanticsProperties {
  std::optional<std::string> label{}, value{}, hint{}, increasedValue{}, decreasedValue{}, tooltip{}, identifier{};
  uint64_t flags = 0;          // bits of SemanticsFlag
  std::map<uint64_t, std::function<void()>> actions;  // SemanticsAction bit -> handler
  std::vector<std::pair<CustomSemanticsAction, std::function<void()>>> customActions;
  bool container = false;
  bool explicitChildNodes = false;
  bool mergeDescendants = false;
  bool blockPrevious = false;
  bool liveRegion = false;
  std::optional<std::string> traversalParentIdentifier{}, traversalChildIdentifier{};
  int headingLevel = 0;
  bool annotated() const {
    return label || value || hint || increasedValue || decreasedValue || tooltip || flags || !actions.empty() ||
           !customActions.empty() || liveRegion || traversalParentIdentifier || traversalChildIdentifier;
  }
};

}  // namespace corvane::ui
