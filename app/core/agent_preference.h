// The user's launch choices, so the forms that start an agent open with the
// last ones: engine and catalog entry, the engine per entry, the permission
// mode per engine, recent engines and entries, the advanced options' state
// and the last launch that started. One JSON text under
// "new_corvane_preferences_v1"; two older keys are read, never written.
//
//   AgentPreference prefs(CorvaneFileStore::shared());
//   co_await prefs.load();
//   auto engine = prefs.engineFor("owner/tool");
//   co_await prefs.remember("claude", "owner/tool", setup, /*worktree=*/true);
//
// Changes count up a generation so a slow first load never overwrites them;
// saves reach the store in call order. Loop thread only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "app/core/launch_setup.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

inline constexpr char kAgentPreferencesKey[] = "new_corvane_preferences_v1";
inline constexpr char kLegacyAgentEngineKey[] = "new_agent_engine";
inline constexpr char kLegacyAgentRecentKey[] = "new_agent_recent";
// Stands for "no catalog entry" in `enginesByCorvane`.
inline constexpr char kNoCorvaneKey[] = "coding";
inline constexpr std::size_t kRecentLaunchIds = 8;

class AgentPreference {
 public:
  // Reads nothing; `store` must outlive this object.
  explicit AgentPreference(LocalKeyValueStore& store) : store_(store) {}

  // The one read of the stored preferences, shared by every call.
  Future<void> load();
  bool loaded() const { return loaded_; }

  std::optional<std::string> engineFor(const std::optional<std::string>& corvaneId) const;
  std::optional<std::string> permissionModeFor(const std::string& engine) const;
  // The stored choices, or else the current entry (or engine), then the
  // recent entries, then the recent engines, without repeats, the first 8.
  std::vector<std::string> recentChoices() const;

  Future<void> selectLaunch(std::string engine, std::optional<std::string> corvaneId);
  Future<void> setAdvanced(bool open);
  // Nothing when the engine does not offer the mode.
  Future<void> selectPermissionMode(std::string engine, std::string modeId);
  // After a launch started. `engine` may be a catalog entry id in its place;
  // launches inside an internal entry are not remembered.
  Future<void> remember(std::string engine, std::optional<std::string> corvaneId, LaunchSetup setup,
                        std::optional<bool> worktree);

  const std::optional<std::string>& engine() const { return engine_; }
  const std::optional<std::string>& corvane() const { return corvane_; }
  const std::optional<LaunchSetup>& successfulLaunch() const { return successfulLaunch_; }
  std::optional<bool> successfulWorktree() const { return successfulWorktree_; }
  bool advancedOpen() const { return advancedOpen_; }
  const std::vector<std::string>& corvanes() const { return corvanes_; }
  const std::vector<std::string>& agents() const { return agents_; }
  const std::map<std::string, std::string>& enginesByCorvane() const { return enginesByCorvane_; }
  const std::map<std::string, std::string>& permissionsByEngine() const { return permissionsByEngine_; }

 private:
  Future<void> read();
  Future<void> whenLoaded();
  Future<void> save();

  LocalKeyValueStore& store_;
  std::optional<std::string> engine_;
  std::optional<std::string> corvane_;
  std::optional<LaunchSetup> successfulLaunch_;
  std::optional<bool> successfulWorktree_;
  bool advancedOpen_ = false;
  std::vector<std::string> corvanes_;
  std::map<std::string, std::string> enginesByCorvane_;
  std::map<std::string, std::string> permissionsByEngine_;
  std::vector<std::string> agents_;
  std::optional<std::vector<std::string>> choices_;
  std::optional<Future<void>> loadTask_;
  bool loaded_ = false;
  std::optional<Future<void>> saveChain_;
  uint64_t generation_ = 0;
  Lifetime lifetime_;
};

namespace internal {
// Queues writing `text` under `key` behind `previous` (whatever its end);
// a failed write is dropped.
Future<void> writeAfter(std::optional<Future<void>> previous, LocalKeyValueStore& store, std::string key,
                        std::string text);
}  // namespace internal

}  // namespace corvane
