// Lifetime counters of this computer's use, never sent anywhere: agents
// created, agent turns started and the time agents worked in turns, with the
// time of the first such event. Kept in corvane-stats.json, written at most
// 5 s after a change and at once when the application exits.
//
//   CorvaneStats& stats = corvaneStats();
//   stats.onTurnStarted(machineId + '\0' + agentId);
//   co_await stats.flush();   // at exit
//
// UI loop only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/super_tabs/file_snapshot_store.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/lifetime.h"
#include "ui/scheduler/frame_binding.h"

namespace corvane {

struct StatsSummary {
  int64_t agentsSpawned = 0;
  int64_t turns = 0;
  Duration worked{};
  std::optional<WallTime> firstEventAt;
};

class CorvaneStats : public ChangeNotifier {
 public:
  explicit CorvaneStats(std::unique_ptr<FileSnapshotStore> store);

  Future<void> load();
  void onAgentSpawned();
  void onTurnStarted(const std::string& turnKey);
  void onTurnEnded(const std::string& turnKey, std::optional<WallTime> at = std::nullopt);
  std::optional<WallTime> turnStartedAt(const std::string& turnKey) const;
  StatsSummary summary() const;
  // Ends every running turn at one moment and writes the file at once.
  Future<void> flush();
  bool writePending() const { return timer_.isActive(); }

  // The file's JSON text of the current values.
  std::string encode() const;

 private:
  WallTime now() const;
  std::optional<WallTime> stamp(std::optional<WallTime> t = std::nullopt);
  void schedule();
  Future<void> write();

  std::unique_ptr<FileSnapshotStore> store_;
  int64_t agentsSpawned_ = 0;
  int64_t turns_ = 0;
  int64_t workedMs_ = 0;
  std::optional<WallTime> firstEventAt_;
  std::map<std::string, WallTime> running_;
  Timer timer_;
  Lifetime lifetime_;
};

// The process's statistics, made on first use.
CorvaneStats& corvaneStats();

// Flushes the statistics the first time the application is asked to exit;
// always lets it exit.
class StatsExitObserver final : public ui::BindingObserver {
 public:
  explicit StatsExitObserver(CorvaneStats& stats) : stats_(stats) {}
  Future<ui::AppExitResponse> didRequestAppExit() override;

 private:
  CorvaneStats& stats_;
  bool flushed_ = false;
};

}  // namespace corvane
