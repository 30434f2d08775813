// The packaged agent environments ("wyls") installed on one machine, kept
// in MachineState::wyl, and the runs of their installs and updates with the
// phases the install panel shows.
//
//   state->wyl.replace(entries);                    // the machine's list
//   state->wyl.applyInstall(progress, now);         // a "wyl_install_status"
//   if (const WylEntry* e = state->wyl.find("ada/reviewer")) ...
//
// UI loop only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/wyl_entry.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

// The run of one install or update.
class WylInstallRun {
 public:
  struct Phase {
    std::string name;
    MonoTime at{};
  };
  static constexpr size_t kKeptLines = 20;

  explicit WylInstallRun(std::string entryId) : entryId(std::move(entryId)) {}
  // Records a report: a new phase with its time, the detail, error and
  // output line it carries.
  void apply(const WylInstallProgress& progress, MonoTime at);
  // "clone" before any report.
  const std::string& phase() const;
  bool done() const { return phase() == "done"; }
  bool failed() const { return phase() == "failed"; }

  std::string entryId;
  std::vector<Phase> phases;
  std::optional<std::string> detail;
  std::optional<std::string> error;
  std::vector<std::string> lines;  // the last kKeptLines
};

class MachineWyl {
 public:
  // The installed entry, or none.
  const WylEntry* find(const std::string& entryId) const;
  // In the order they were first listed.
  const std::vector<WylEntry>& entries() const { return entries_; }
  // A later entry with an id already given replaces its value in place.
  void replace(std::vector<WylEntry> entries);
  void applyInstall(const WylInstallProgress& progress, MonoTime at);
  // Marks the entry's run failed; a run already failed keeps its error
  // when none is given.
  void failInstall(const std::string& entryId, std::string detail, std::optional<std::string> error, MonoTime at);

  bool loaded = false;
  std::optional<Future<void>> probe;  // the list read in flight
  // A forced read asked while one was in flight: it starts when that ends.
  std::optional<Future<void>> queuedProbe;
  std::optional<std::string> error;   // of the last failed list read
  std::map<std::string, WylInstallProgress> installProgress;
  std::map<std::string, WylInstallRun> installRuns;

 private:
  std::vector<WylEntry> entries_;
};

}  // namespace corvane
