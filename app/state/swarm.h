// A workspace tab of this desktop (not the shared team workspace): its
// kind, name, panes in tab order, presets and arrangements per pane count,
// and the focused, previous and zoomed pane.
//
//   auto tab = std::make_shared<Swarm>("swarm-2");          // "New Tab"
//   tab->panes.push_back(pane);
//   std::vector<TerminalPanePtr> shown = tab->panesInReadingOrder();
//   tab->remove(pane);                                      // repairs focus and pins
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json.hpp>

#include "app/state/pane_arrangement.h"
#include "app/state/pane_preset.h"
#include "app/state/terminal_pane.h"

namespace corvane {

struct Agent;

inline constexpr char kNewTabName[] = "New Tab";
inline constexpr char kStoreTabName[] = "Corvane Store";
inline constexpr char kCompanionsTabName[] = "Companions";
inline constexpr char kDevicesTabName[] = "Devices";

inline constexpr char kCorvaneTabKind[] = "corvane";
inline constexpr char kSuperTabKind[] = "superTab";
inline constexpr char kStoreTabKind[] = "store";
inline constexpr char kCompanionsTabKind[] = "companions";
inline constexpr char kDevicesTabKind[] = "devices";
inline constexpr char kOrchestratorTabKind[] = "orchestrator";

// A tab keeps at most this many arrangements; the earliest-inserted goes.
inline constexpr std::size_t kMaxTabArrangements = 64;

class Swarm {
 public:
  // `nameIsCustom` none: derived from the name as passed (placeholders and
  // a utility kind's own name are not custom). Not custom: the name is
  // normalised.
  explicit Swarm(std::string id, std::string kind = kCorvaneTabKind, bool isNewTabPage = false,
                 std::string name = kNewTabName, std::optional<bool> nameIsCustom = std::nullopt);

  // Placeholder and generated names read as "New Tab"; nothing is trimmed.
  static std::string normalizeName(std::string_view name);
  // The project label, else the agent's display name unless it is
  // "Untitled Pane", else "New Tab".
  static std::string titleFor(const Agent* agent);
  // "project-" and 24 lower-case hex digits, optionally "-" and a number of 2 or more.
  static bool isProjectTabId(std::string_view id);

  std::string id;
  std::string kind;
  bool isNewTabPage = false;
  std::string name;
  bool nameIsCustom = false;
  std::optional<std::string> titleMachineId;
  std::optional<std::string> titleAgentId;
  std::optional<std::string> superTabId;
  std::optional<std::string> orchestratorId;
  std::optional<std::string> orchestratorMachineId;
  std::vector<TerminalPanePtr> panes;
  std::map<int, PanePreset> presets;
  // Insertion-ordered: shape key to arrangement.
  std::vector<std::pair<std::string, PaneArrangementPtr>> arrangements;
  // What the pane grid laid out last (written back by the grid).
  PaneArrangementPtr arranged;
  std::optional<std::string> arrangedKey;
  std::optional<PaneSize> minTileFraction;
  std::optional<int> gridColumns;
  std::optional<int> focusedPaneId;
  std::optional<int> previousPaneId;
  std::optional<int> zoomedPaneId;
  std::map<int, int> pinnedSlots;

  bool isEmptyStarter() const;
  bool isBlankNewTab() const;
  bool isUtility() const;
  bool isProjectTab() const { return isProjectTabId(id); }
  bool holds(const TerminalPane& pane) const;
  TerminalPanePtr paneById(int paneId) const;

  PaneArrangementPtr arrangement(std::string_view key) const;
  // The hand-made shape for the current pane count ("<n>:manual").
  PaneArrangementPtr manualLayout() const;
  // The panes sorted by their laid-out (or hand-made) rectangles' top, then
  // left; in tab order when neither fits the pane count.
  std::vector<TerminalPanePtr> panesInReadingOrder() const;
  // Stores `arrangement` under `key`; an existing key keeps its place.
  void savePaneSizes(const std::string& key, PaneArrangementPtr arrangement);
  // Drops every arrangement whose key starts with `n` and a colon.
  void dropArrangementsFor(int n);
  // Takes `pane` out, leaving the rest in reading order, and repairs
  // presets, shapes, pins, focus and zoom. Nothing when not held.
  void remove(const TerminalPanePtr& pane);

  // The saved tab object of the layout document.
  boost::json::object toJson() const;
};

using SwarmPtr = std::shared_ptr<Swarm>;

}  // namespace corvane
