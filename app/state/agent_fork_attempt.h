// One fork of an agent, kept per source agent: the first send carries a
// fresh creation id and later runs ask the daemon about it, so a lost answer
// never starts a second fork.
//
//   auto attempt = agents.forkAttempt("machine-1", "a1", "fix-login - fork");
//   ForkAgentResult r = co_await agents.forkAgent("machine-1", "a1", attempt);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/agent.h"
#include "ui/foundation/future.h"

namespace corvane {

struct AgentMachineState;

struct ForkAgentResult {
  std::optional<std::string> message;
  std::string level = "native";  // "handoff" when the fork opened with a handoff summary
  std::optional<std::string> agentId = std::nullopt;
  std::optional<std::string> notice = std::nullopt;
  bool operator==(const ForkAgentResult&) const = default;
};

struct AgentForkAttempt {
  std::shared_ptr<AgentMachineState> state;
  std::optional<Agent> source;
  int64_t generation = 0;
  std::optional<int64_t> changeSeq;
  std::string name;
  std::string prompt;
  std::string creationId;
  int64_t sentSeq = 0;
  bool sent = false;
  std::optional<Future<ForkAgentResult>> request;
  std::optional<ForkAgentResult> result;

  // The name and first task cannot change while a run is in flight or the
  // outcome of a send is unknown.
  bool locked() const { return request.has_value() || sent; }
};

// The text of a refused fork.
std::string forkFailureText(const std::string& code, const std::optional<std::string>& detail);
// A name or first task the fork refuses before sending; none when both fit
// (80 grapheme clusters, 2000 UTF-16 units).
std::optional<std::string> forkLimitsText(const std::string& name, const std::string& prompt);

}  // namespace corvane
