// The git work of one agent session: its pull requests and its branches in
// two tabs, refreshed from the agent's machine page by page, a pull request
// opening in the browser. Offline it shows what the agent recorded.
//
//   co_await showSessionWorkDialog(ctx, {.agent = agent, .fetch = [&](int64_t offset) {
//     return agents.readAgentGitHistory(m, a, offset); }, .online = true});
#pragma once

#include <boost/json/object.hpp>

#include <functional>
#include <string>

#include "app/core/agent.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

class SessionWorkDialog final : public ui::StatefulView {
 public:
  struct Args {
    Agent agent{};
    // One page of history; a failure counts as "unavailable".
    std::function<Future<boost::json::object>(int64_t offset)> fetch{};
    bool online = false;
    // Opens a page outside; none: the browser (web addresses only).
    std::function<Future<bool>(std::string url)> open{};
    std::function<void()> onClose{};
    ui::Key key{};
  };
  explicit SessionWorkDialog(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// 720 wide, at most min(620, window height − 32) high, 16 from the edges.
ui::Size sessionWorkDialogSize(ui::Size window);

// Shows the dialog; completes when it closes.
Future<void> showSessionWorkDialog(ui::BuildContext& context, SessionWorkDialog::Args args);

}  // namespace corvane
