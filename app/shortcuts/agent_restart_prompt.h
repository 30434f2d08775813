// The restart prompt: opening it restarts the agent (or terminal) in its
// pane at once and shows progress and outcome; an attempt still running or
// with an outcome to show is adopted. An unconfirmed restart is checked,
// not sent again, until the user asks for another attempt.
//
//   co_await restartCorvane(ctx, host);
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shortcuts/app_keymap.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct PromptRestartResult {
  std::optional<std::string> message{};  // none: success
  bool resumed = true;
  bool retryable = true;
};

// What the prompt reads of the application state's restart attempt.
struct PromptRestartAttempt {
  std::string name{};    // the agent as it was when the attempt began
  std::string engine{};
  bool sent = false;     // a request went out and is not confirmed
  std::optional<Future<PromptRestartResult>> inFlight{};
  std::optional<PromptRestartResult> lastResult{};
};

struct AgentRestartHost {
  std::optional<std::string> machineName{};
  // The attempt in progress for the agent, else a new one.
  std::function<PromptRestartAttempt()> attempt{};
  // Restarts (or asks after an unconfirmed send) under the current attempt.
  std::function<Future<PromptRestartResult>()> restart{};
  // Discards the attempt for a new one; false while a request runs.
  std::function<bool()> discard{};
};

class AgentRestartPrompt final : public ui::StatefulView {
 public:
  struct Args {
    AgentRestartHost host{};
    ui::Key key{"agent-restart-prompt"};
  };
  static constexpr const char* kThrown = "Could not confirm the restart. Check the terminal before restarting again.";
  explicit AgentRestartPrompt(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

Future<void> restartCorvane(ui::BuildContext& context, AgentRestartHost host, AppKeymap* keymap = nullptr);

}  // namespace corvane
