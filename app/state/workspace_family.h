// The workspace family of the application state: tabs and panes, their
// saved layout, and its part of the account clear. The workspace state
// fills it in; SingleTabWorkspace is the least version: one empty tab.
//
//   WorkspaceFamily& w = app.workspaceFamily();
//   co_await w.restorePaneLayout(true);
//   w.activeSwarmId();   // "swarm-1"
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/foundation/future.h"

namespace corvane {

class AppNotifier;

// A workspace tab of this desktop ("swarm-<n>").
struct SwarmTab {
  std::string id;
};

inline constexpr char kReseatFailed[] = "Could not restore this computer’s saved workspace. Try again.";

class WorkspaceFamily {
 public:
  virtual ~WorkspaceFamily() = default;
  virtual void attach(AppNotifier& /*app*/) {}

  virtual const std::vector<SwarmTab>& tabs() const = 0;
  virtual const std::string& activeSwarmId() const = 0;

  // Bootstrap.
  virtual void clearDeskStartPermission() {}
  virtual Future<void> identifyBeforeLayout() { return readyVoid(); }
  virtual Future<void> restorePaneLayout(bool /*claimOnAttach*/) { return readyVoid(); }
  // The desk devices' and the first arrival's restores.
  virtual Future<void> restoreSavedTabs() { return readyVoid(); }
  // Writes the layout now (the state object decides when it may).
  virtual void saveLayout() {}
  // Writes any pending layout change at once; the pending write.
  virtual Future<void> flushPaneLayout() { return readyVoid(); }

  // Sign-out and guest set-up.
  virtual void clearClosedWork() {}
  // Moves the layout saved for `fromMachineId` to `toMachineId` and seats
  // it; false (with its banner shown) when it could not be moved.
  virtual Future<bool> reseatDesk(std::optional<std::string> /*fromMachineId*/, std::string /*toMachineId*/) {
    return Future<bool>::ready(true);
  }

  // The account clear, in the order the state object calls them.
  virtual void unbindFeatureSwitches() {}
  virtual void forgetSwarmPictures() {}
  virtual void resetSharedTabControllers() {}
  // Shared panes, bound shared tabs, hand-overs, layout revision, desk sync.
  virtual void dropSharedWork() {}
  virtual Future<void> closeAllPanes() { return readyVoid(); }
  virtual void forgetDrafts() {}
  // One new tab "swarm-<next>" replaces all tabs and becomes active.
  virtual void startNewTab() = 0;
  // The account changed: the entered-Swarms flag and Swarm names go.
  virtual void forgetAccountNames() {}

  // The Store tab: whether it is the active tab; showing it selects the
  // existing one, else turns an empty starter tab into it, else adds one.
  virtual bool storeTabActive() const { return false; }
  virtual void showStoreTab() {}
  // The Devices tab, found or made the same way.
  virtual void showDevicesTab() {}
};

class SingleTabWorkspace final : public WorkspaceFamily {
 public:
  const std::vector<SwarmTab>& tabs() const override { return tabs_; }
  const std::string& activeSwarmId() const override { return active_; }
  void startNewTab() override;

 private:
  std::vector<SwarmTab> tabs_{{"swarm-1"}};
  std::string active_ = "swarm-1";
  int nextTabNumber_ = 2;
};

}  // namespace corvane
