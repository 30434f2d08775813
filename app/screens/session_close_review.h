// The workspace screen's review of a close that would leave running agent
// sessions without a view: it asks each session's daemon how it stands,
// lets the user decide when one is busy, stops the sessions one at a time
// and answers whether the view may close. "now" is sent only after the
// user chose it.
//
//   bool mayClose = co_await reviewSessionClose(host, candidates, "Build", canStop);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shortcuts/session_close_prompt.h"
#include "app/state/session_close.h"
#include "app/state/workspace_state.h"
#include "ui/foundation/future.h"

namespace corvane {

struct SessionCloseReviewHost {
  // False once the screen is gone: the review then ends without acting.
  std::function<bool()> mounted;
  // The session's close request (prepareSessionClose).
  std::function<SessionCloseFn(const StopCandidate&)> closeRequest;
  // Shows the close dialog: "now", "close_view" or none (cancelled, or the
  // dialog could not open).
  std::function<Future<std::optional<std::string>>(std::vector<SessionCloseItem> items,
                                                   std::optional<std::string> error,
                                                   std::optional<std::string> tabName)>
      choose;
  // The agent the machine lists now under this id; none when it lists none.
  std::function<std::optional<Agent>(const std::string& machineId, const std::string& agentId)> listedAgent;
  // The machine's display name, else its id.
  std::function<std::string(const std::string& machineId)> machineLabel;
  // Swarm project leads; none until the Swarm client reaches the screen.
  std::function<std::optional<std::string>(const std::string& machineId, const std::string& agentId)>
      leadProtectionReason;
  std::function<std::optional<std::string>(const std::string& machineId, const std::string& agentId)>
      leadCoordinator;
};

// Busy: neither "idle", "kept_running" nor "stopped".
bool sessionCloseBusy(const std::string& state);

Future<bool> reviewSessionClose(std::shared_ptr<SessionCloseReviewHost> host, std::vector<StopCandidate> sessions,
                                std::optional<std::string> tabName,
                                std::function<bool(const std::string&, const std::string&)> canStop);

}  // namespace corvane
