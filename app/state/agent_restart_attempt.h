// One restart or resume of an agent, kept per agent: the first send carries a
// fresh creation id, and a repeat asks the daemon about that id instead of
// restarting twice. It remembers the agent as it was, so a result that comes
// after the agent was stopped, removed or replaced is not applied.
//
//   auto attempt = agents.restartAttempt("machine-1", "a1");
//   RestartAgentResult r = co_await agents.restartAgent("machine-1", "a1", attempt);
//   if (r.message) show(*r.message);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/agent.h"
#include "ui/foundation/future.h"

namespace corvane {

struct AgentMachineState;

struct RestartAgentResult {
  std::optional<std::string> message;
  bool resumed = true;
  bool retryable = true;
  bool launchArgsIgnored = false;
  bool launchArgsRejected = false;
  bool uncertain = false;

  // A failure: nothing more can be done from the prompt that asked.
  static RestartAgentResult failure(std::string text) {
    return {.message = std::move(text), .resumed = true, .retryable = false};
  }
  static RestartAgentResult messageResult(std::string text) { return {.message = std::move(text)}; }
  bool operator==(const RestartAgentResult&) const = default;
};

struct AgentRestartAttempt {
  std::shared_ptr<AgentMachineState> state;
  std::optional<Agent> agent;
  int64_t generation = 0;
  std::optional<int64_t> changeSeq;
  std::optional<int64_t> stopSeq;
  std::string creationId;
  int64_t sentSeq = 0;
  bool sent = false;
  std::optional<Future<RestartAgentResult>> request;
  std::optional<RestartAgentResult> result;
};

// The text of a refused restart (resume when `resume`).
std::string restartFailureText(const std::string& code, const std::optional<std::string>& detail, bool resume);

}  // namespace corvane
