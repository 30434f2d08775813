// The workspace canvas of a tab that shows a Swarm: the Swarm's name and
// conversations beside the tab's own pane grid (its agents' terminals),
// with the opening and its failure; for a Swarm draft, the known Swarms to
// open into the tab. While shown it opens the Swarm's controller, tells
// the client which Swarm is on screen and marks the tab's terminals shown.
//
//   make<SwarmTabView>({.app = &app, .workspace = &ws, .tabId = tab.id, .canvas = grid});
#pragma once

#include <string>

#include "app/state/app_notifier.h"
#include "app/state/workspace_state.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct SwarmTabViewArgs {
  AppNotifier* app = nullptr;
  WorkspaceState* workspace = nullptr;
  std::string tabId;
  ui::ViewPtr canvas;
  ui::Key key{};
};

class SwarmTabView final : public ui::StatefulView {
 public:
  using Args = SwarmTabViewArgs;
  explicit SwarmTabView(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

  static constexpr char kDraftTitle[] = "Open a Swarm";
  static constexpr char kNoSwarms[] = "No Swarms are listed for your account yet.";
  static constexpr char kRetry[] = "Try again";

 private:
  Args a_;
};

}  // namespace corvane
