// One pane of a workspace tab: an agent's terminal, or a viewer (a web
// page, a file finder, the companions or the devices view). One pane object
// may be held by several tabs (one agent shown in two tabs): it has one id,
// one view key and one terminal session.
//
//   auto pane = std::make_shared<TerminalPane>(7, "m1", "a1");
//   if (pane->viewsAgent("m1", "a1")) ...
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/machine.h"
#include "app/state/pane_arrangement.h"
#include "ui/foundation/future.h"

namespace corvane {

class TerminalSession;

enum class PaneKind { terminal, web, companion, devices, finder };

struct TerminalPane {
  TerminalPane(int id, std::string machineId, std::optional<std::string> agentId = std::nullopt,
               PaneKind kind = PaneKind::terminal);

  int id;
  std::string machineId;
  // None for a pane that only keeps a place.
  std::optional<std::string> agentId;
  PaneKind kind = PaneKind::terminal;
  std::optional<std::string> url;
  std::optional<std::string> viewerError;
  // The agent a viewer pane belongs to.
  std::optional<std::string> ownerAgentId;
  std::optional<std::string> finderRoot;
  bool composerVisible = false;
  // Take control of the terminal at the next attach.
  bool claimOnAttach = false;
  std::optional<std::string> inputContext;
  bool watchOnly = false;
  std::shared_ptr<TerminalSession> session;
  // For an agent on a machine another account shares with the user: its
  // shared record and the owner's name (no terminal is opened).
  std::optional<SharedCorvane> sharedCorvane;
  std::optional<std::string> sharedOwnerName;
  std::optional<double> fixedWidth;
  // Asked before the pane or its tab closes; false keeps it open.
  std::function<Future<bool>()> closeGuard;
  std::function<void()> focusView;
  std::optional<PaneSize> laidOutSize;
  // Keeps the pane's view when the pane moves in the grid; unique per run.
  uint64_t viewKey;
  std::optional<int> pinnedSlot;

  bool isViewer() const { return kind != PaneKind::terminal; }
  // A web or finder pane of that machine owned by that agent.
  bool viewsAgent(const std::string& machineId, const std::optional<std::string>& agentId) const;
  // The pane shows an agent's terminal (what the saved layout keeps).
  bool showsAgent() const { return !isViewer() && agentId.has_value(); }
};

using TerminalPanePtr = std::shared_ptr<TerminalPane>;

}  // namespace corvane
