// The badge a pane header shows while its agent's session is shared:
// "Public" or "Private · 3" in terminal green or yellow, the share
// explained in its tooltip, opening the share dialog when pressed. Nothing
// (and no room) while the session is not shared.
//
//   make<PaneShareBadge>({.shares = &shares, .machineId = "m", .agentId = "a", .onPressed = share})
#pragma once

#include <functional>
#include <string>

#include "app/state/session_share_status.h"
#include "ui/widgets/framework.h"

namespace corvane {

// "Public", "Private · 3" or "Private".
std::string corvaneShareLabel(const CorvaneShare& share);
// The tooltip: who can watch.
std::string corvaneShareDetail(const CorvaneShare& share);

class PaneShareBadge final : public ui::StatefulView {
 public:
  struct Args {
    CorvaneShareStatus* shares = nullptr;
    std::string machineId;
    std::string agentId;
    bool compact = false;  // the icon only
    // The machine is known and the user's own: only then the badge asks
    // for the share state, once at start and when its agent changes.
    bool owned = false;
    std::function<void()> onPressed{};  // opens the share dialog
    ui::Key key{};
  };
  explicit PaneShareBadge(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
