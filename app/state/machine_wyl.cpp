#include "app/state/machine_wyl.h"

#include <algorithm>

namespace corvane {

namespace {
const std::string kWylFirstPhase = "clone";
}  // namespace

void WylInstallRun::apply(const WylInstallProgress& progress, MonoTime at) {
  if (!progress.phase.empty() && (phases.empty() || phases.back().name != progress.phase)) {
    phases.push_back({progress.phase, at});
  }
  if (progress.detail) detail = progress.detail;
  if (progress.error) error = progress.error;
  if (progress.line) {
    lines.push_back(*progress.line);
    if (lines.size() > kKeptLines) lines.erase(lines.begin(), lines.end() - kKeptLines);
  }
}

const std::string& WylInstallRun::phase() const { return phases.empty() ? kWylFirstPhase : phases.back().name; }

const WylEntry* MachineWyl::find(const std::string& entryId) const {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const WylEntry& e) { return e.id == entryId; });
  return it == entries_.end() ? nullptr : &*it;
}

void MachineWyl::replace(std::vector<WylEntry> entries) {
  entries_.clear();
  for (WylEntry& e : entries) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const WylEntry& kept) { return kept.id == e.id; });
    if (it != entries_.end()) {
      *it = std::move(e);
    } else {
      entries_.push_back(std::move(e));
    }
  }
  loaded = true;
  error.reset();
}

void MachineWyl::applyInstall(const WylInstallProgress& progress, MonoTime at) {
  installProgress[progress.id] = progress;
  auto run = installRuns.find(progress.id);
  if (run == installRuns.end() || run->second.done() || run->second.failed()) {
    run = installRuns.insert_or_assign(progress.id, WylInstallRun(progress.id)).first;
  }
  run->second.apply(progress, at);
}

void MachineWyl::failInstall(const std::string& entryId, std::string detail, std::optional<std::string> error,
                             MonoTime at) {
  auto run = installRuns.find(entryId);
  if (run != installRuns.end() && run->second.failed()) {
    run->second.detail = detail;
    if (error) run->second.error = error;
    installProgress[entryId] = WylInstallProgress{entryId, "failed", std::move(detail), run->second.error, std::nullopt};
    return;
  }
  applyInstall(WylInstallProgress{entryId, "failed", std::move(detail), std::move(error), std::nullopt}, at);
}

}  // namespace corvane
