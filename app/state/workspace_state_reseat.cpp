// Re-seating the saved workspace when this computer's machine id changes.
#include <algorithm>

#include "app/core/text_units.h"
#include "app/state/workspace_state.h"

namespace corvane {

inline constexpr char kReseatFailedBanner[] = "Could not restore this computer’s saved workspace. Try again.";

namespace {

// Ids compare without hyphens and in lower case.
std::string comparableId(std::string_view id) {
  std::string out = toLowerAscii(id);
  std::erase(out, '-');
  return out;
}

}  // namespace

std::optional<std::string> WorkspaceState::strandedGuestTiles(const std::optional<std::string>& machineId,
                                                              const std::optional<std::string>& computerId) const {
  if (!machineId || !computerId || computerId->empty()) return std::nullopt;
  const std::string computer = comparableId(*computerId);
  if (computer == comparableId(*machineId)) return std::nullopt;
  for (const TerminalPanePtr& pane : allPanes()) {
    if (comparableId(pane->machineId) == computer && !host().knowsMachine(pane->machineId)) return pane->machineId;
  }
  return std::nullopt;
}

Future<bool> WorkspaceState::reseatDesk(std::optional<std::string> fromMachineId, std::string toMachineId) {
  return reseatDesk(false, std::move(fromMachineId), std::move(toMachineId), true);
}

Future<bool> WorkspaceState::reseatDesk(bool dropOthers, std::optional<std::string> fromMachineId,
                                        std::string toMachineId, bool persistCurrent) {
  const int64_t epoch = host().epoch();
  // One re-seat at a time: a later one starts once the earlier has closed its sessions.
  return reseats_.run([this, dropOthers, fromMachineId, toMachineId, persistCurrent, epoch]() -> Future<bool> {
    if (host().epoch() != epoch) return Future<bool>::ready(false);
    return reseatAfterCleanup(dropOthers, fromMachineId, persistCurrent, epoch, toMachineId);
  });
}

Future<bool> WorkspaceState::reseatAfterCleanup(bool dropOthers, std::optional<std::string> fromMachineId,
                                                bool persistCurrent, int64_t epoch, std::string toMachineId) {
  if (persistCurrent) persistLayout();
  auto flushing = lifetime_.guard(store().flushSwarms());
  co_await flushing;
  if (host().epoch() != epoch) co_return false;
  bool moved = false;
  try {
    auto rekeying = lifetime_.guard(store().rekeyMachine(dropOthers, fromMachineId.value_or(toMachineId), toMachineId));
    moved = co_await rekeying;
  } catch (...) {
    moved = false;
  }
  if (!moved) {
    if (host().epoch() == epoch) {
      workspaceBanner_ = kReseatFailedBanner;
      workspaceBannerRetry_ = true;
      notify();
    }
    co_return false;
  }
  auto saving = lifetime_.guard(store().saveLocalMachineId(toMachineId));
  co_await saving;
  auto closing = lifetime_.guard(closeAllPanes());
  co_await closing;
  clearClosedWork();
  startNewTab();
  if (host().epoch() != epoch) co_return false;
  auto restoring = lifetime_.guard(restorePaneLayout(true));
  co_await restoring;
  if (host().epoch() != epoch) co_return false;
  for (const RailMachine& m : host().railMachines()) attachPendingPanes(m.machineId, AttachIntent::automatic);
  host().announceAppFocus();
  co_return true;
}

}  // namespace corvane
