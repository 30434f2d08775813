// What a closed tab or agent pane leaves in the closed-work history, so
// that it can be put back where it was (memory only, at most 24 entries).
//
//   const ClosedWork& newest = w.closedHistory().front();
//   w.reopenClosed(closedWorkId(newest));
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/state/pane_arrangement.h"
#include "app/state/pane_preset.h"

namespace corvane {

inline constexpr std::size_t kMaxClosedWork = 24;

struct ClosedSavedPane {
  std::optional<std::string> agentId;
  bool composerVisible = false;
  std::string machineId;
  std::optional<int> pinnedSlot;
};

// A closed tab, taken from it at the moment of closing.
struct ClosedSwarm {
  std::string id;
  std::string tabId;
  std::string name;
  bool nameIsCustom = false;
  std::string kind;
  std::optional<std::string> titleMachineId;
  std::optional<std::string> titleAgentId;
  std::optional<std::string> superTabId;
  std::optional<std::string> orchestratorId;
  std::optional<std::string> orchestratorMachineId;
  std::optional<int> gridColumns;
  std::optional<std::string> engine;
  int index = 0;
  // Indexes into `panes`; -1 for none.
  int focus = -1;
  int previousFocus = -1;
  int zoom = -1;
  std::map<int, PanePreset> presets;
  std::vector<std::pair<std::string, PaneArrangementPtr>> arrangements;
  std::vector<ClosedSavedPane> panes;
  // The default tab made because this was the last one.
  std::optional<std::string> replacementId;
};

// A closed agent pane, taken before the pane left its tab.
struct ClosedAgent {
  std::string id;
  std::string tabId;
  std::string tabName;
  std::string machineId;
  std::string agentId;
  std::string machineLabel;
  std::string title;
  std::optional<std::string> engine;
  int index = 0;
  bool composerVisible = false;
  bool zoomed = false;
  std::optional<int> pinnedSlot;
  // The tab's hand-made shape for the pane count before the close.
  PaneArrangementPtr manualLayout;
  std::vector<std::pair<std::string, std::string>> otherPanes;
  std::vector<std::pair<std::string, std::string>> otherPanesInReadingOrder;
};

using ClosedWork = std::variant<ClosedSwarm, ClosedAgent>;

inline const std::string& closedWorkId(const ClosedWork& work) {
  return std::visit([](const auto& w) -> const std::string& { return w.id; }, work);
}

}  // namespace corvane
