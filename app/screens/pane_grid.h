// The pane canvas: every pane of every workspace tab laid out by the pane
// grid geometry, the active tab's on stage and the others kept mounted
// offstage with their tickers off (so their terminals keep their state),
// each tab with its own scroll offset, the zoomed pane alone on stage,
// resize handles on the gaps and file drops on the panes.
//
//   make<PaneGrid>({.workspace = &workspace, .onHint = [&](auto& t) { snack(t); }});
//
// The grid writes what it laid out (arrangement, key, minimum fraction,
// columns) back to the tab on every layout that is not zoomed; only a
// dragged handle stores sizes, through WorkspaceState::resizePanes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/state/activity_clock.h"
#include "app/state/activity_state.h"
#include "app/state/viewer_load_tracker.h"
#include "app/state/workspace_state.h"
#include "app/terminal/pane/cloud_chat_pane.h"
#include "ui/gestures/file_drop.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct PaneGridArgs {
  WorkspaceState* workspace = nullptr;
  // Shown for an active tab without panes.
  ui::ViewPtr emptyTab{};
  // A short message about a pane action (a refused drop).
  std::function<void(const std::string& text)> onHint{};
  // The requests of cloud agents' chats; none: their panes show a status.
  CloudChatHost* cloudChat = nullptr;
  // Starts a viewer pane's page-load measurement; unset: none.
  ViewerLoadTracker::Begin beginViewerLoad{};
  // The agent's activity for its header mark, and the spinners' clock;
  // unset: no marks.
  std::function<std::optional<CorvaneActivity>(const std::string& machineId, const std::string& agentId)> activityOf{};
  ActivityClock* activityClock = nullptr;
  ui::Key key{};
};

class PaneGrid final : public ui::StatefulView {
 public:
  using Args = PaneGridArgs;
  explicit PaneGrid(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

  static constexpr const char* kDropRefused = "Could not paste that path: its name holds control characters.";

 private:
  Args a_;
};

// What a drop on a terminal pane types: each path quoted for the shell,
// separated by spaces; none when a path holds a control character (a
// newline in a name would run a command).
std::optional<std::string> droppedPathsText(const std::vector<ui::DropItem>& items);

}  // namespace corvane
