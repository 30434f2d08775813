// The desktop workspace kept across runs in the per-user state document:
// the tabs with their panes and layout ("swarm_layout_v1"), the machine and
// agent pairs the user opened, the window's machine profile and this
// computer's machine id as the saved layout knows it. Also the pure rules
// of machine profiles (which tabs a window shows under one machine).
//
//   PaneLayoutStore layout(CorvaneFileStore::shared());
//   layout.saveSwarms(tabs, "swarm-2", opened, userId).ignore();   // coalesced
//   co_await layout.flushSwarms();                                  // at exit
//   std::optional<boost::json::object> doc = co_await layout.loadSwarms();
//
// Nothing here fails towards the caller: reads give the empty result, write
// failures are swallowed (a failed layout write leaves the previous one).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/json.hpp>

#include "app/core/corvane_file_store.h"
#include "app/state/swarm.h"

namespace corvane {

inline constexpr char kLocalMachineIdKey[] = "local_machine_id";
inline constexpr char kSwarmLayoutKey[] = "swarm_layout_v1";
inline constexpr char kMachineProfileKey[] = "machine_profile_v1";
inline constexpr char kLegacyPaneLayoutKey[] = "terminal_pane_layout";
inline constexpr char kLegacyPanePresetsKey[] = "terminal_pane_presets";
inline constexpr char kRecentItemsKey[] = "swarm_recent_v1";

// A saved tab holds at most this many panes.
inline constexpr std::size_t kMaxSavedTabPanes = 64;
inline constexpr std::size_t kMaxTabNameUnits = 80;

// A machine and agent pair, in that order.
using CorvaneRef = std::pair<std::string, std::string>;

// One saved pane.
struct PaneLayoutEntry {
  std::string machineId;
  std::string agentId;
  bool composerVisible = false;
  std::optional<int> pinnedSlot;

  // An entry when `value` is an object with non-empty machine and agent ids.
  static std::optional<PaneLayoutEntry> fromJson(const boost::json::value& value);
  bool operator==(const PaneLayoutEntry&) const = default;
};

// A tab object of the layout document as read: the tab without panes, the
// entries of its panes and its focus indices (not yet checked against the
// restored panes).
struct SavedTab {
  SwarmPtr tab;
  std::vector<PaneLayoutEntry> entries;
  std::optional<int64_t> focus;
  std::optional<int64_t> previousFocus;
  std::optional<int64_t> zoom;
};

// Reads one tab object; none when it is refused (not an object, no id, no
// pane list, or a devices tab on a viewer device).
std::optional<SavedTab> readSavedTab(const boost::json::value& value, bool viewerDevice);
// Presets of a saved map: counts from `minCount` to `maxCount`, preset ids
// (or the two older ids) that support their count.
std::map<int, PanePreset> readSavedPresets(const boost::json::value& value, int minCount, int maxCount);

class PaneLayoutStore {
 public:
  // `document` must outlive the store.
  explicit PaneLayoutStore(LocalKeyValueStore& document) : document_(document) {}
  LocalKeyValueStore& document() { return document_; }

  // None when missing, empty or unreadable.
  Future<std::optional<std::string>> loadLocalMachineId();
  // Failures are ignored.
  Future<void> saveLocalMachineId(std::string id);
  Future<std::optional<std::string>> loadMachineProfile();
  // None is written as "".
  Future<void> saveMachineProfile(std::optional<std::string> profile);

  // The layout document; none when missing, not JSON, not an object, of
  // another version or without a tab list.
  Future<std::optional<boost::json::object>> loadSwarms();
  // False only when the document names an owner and a known user differs.
  static bool restorableFor(const boost::json::object& document, const std::optional<std::string>& userId);
  // The document's monitored pairs (first 4096), else the navigation
  // history's agent items (first 64).
  Future<std::vector<CorvaneRef>> loadMonitorCorvanes(std::optional<boost::json::object> document);

  // Builds the document now; completes when it (or a newer one) is written.
  // While a write is in flight later saves collapse into one more write.
  Future<void> saveSwarms(const std::vector<SwarmPtr>& tabs, const std::string& activeId,
                          const std::vector<CorvaneRef>& monitored, const std::optional<std::string>& owner);
  // The running write loop, or a completed future when idle.
  Future<void> flushSwarms();

  // Moves the saved panes of machine `from` to `to` (dropping other
  // machines' panes when `dropOthers`); false when a needed write failed.
  Future<bool> rekeyMachine(bool dropOthers, std::string from, std::string to);

  // The older format, read once and never written.
  Future<std::vector<PaneLayoutEntry>> load();
  Future<std::map<int, PanePreset>> loadPresets();

 private:
  Future<void> drainSwarmSnapshots();

  LocalKeyValueStore& document_;
  std::optional<std::string> pendingSwarmSnapshot_;
  std::optional<Completer<void>> swarmDrain_;
};

// Machine profiles: a profile is a machine id; none or "" means none.
bool swarmMatchesMachineProfile(const Swarm& tab, const std::optional<std::string>& profile);
// Whether the tab is tied to a machine (its panes, orchestrator or title).
bool swarmNamesAMachine(const Swarm& tab);
// The matching tabs, or all tabs when none of the matching ones names a machine.
std::vector<SwarmPtr> swarmsForMachineProfile(const std::vector<SwarmPtr>& tabs,
                                              const std::optional<std::string>& profile);
// The first matching tab at `position` or later, else the last one before it.
std::optional<std::string> profileNeighborId(const std::vector<SwarmPtr>& tabs,
                                             const std::optional<std::string>& profile, std::size_t position);

}  // namespace corvane
