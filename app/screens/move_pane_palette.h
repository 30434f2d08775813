// "Move Pane": a small dialog that moves the focused pane of the active
// tab to another tab. It lists every tab that can take a pane with how many
// corvanes it holds, then "New Tab"; arrows and Return, a digit or a click
// pick one.
//
//   showMovePanePalette(context, workspace);   // nothing without a focused pane
#pragma once

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

class WorkspaceState;

struct MovePaneDestination {
  std::optional<std::string> swarmId;  // none: a new tab
  std::string title;
  std::string subtitle;
  bool operator==(const MovePaneDestination&) const = default;
};

// The tabs a pane of `fromSwarmId` can move to, in strip order, then "New Tab".
std::vector<MovePaneDestination> movePaneDestinations(const WorkspaceState& workspace, const std::string& fromSwarmId);

Future<std::any> showMovePanePalette(ui::BuildContext& context, WorkspaceState& workspace);

class MovePanePalette final : public ui::StatefulView {
 public:
  struct Args {
    WorkspaceState* workspace = nullptr;
    std::string fromSwarmId;
    int paneId = 0;
    ui::Key key{"move-pane-palette"};
  };
  explicit MovePanePalette(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
