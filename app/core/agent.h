// The client's record of one agent session as a machine's daemon reports
// it, and the records embedded in it. Every field is read under a fixed
// rule; a value that fails its rule becomes absent or takes its default,
// and only a record without a usable identity fails to read.
//
//   Agent agent = Agent::fromJson(payload.as_object());   // may throw AgentReadError
//   Agent renamed = agent.copyWith({.name = "fix-login"});
//   std::string shown = agent.displayName();
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/agent_git_context.h"
#include "app/core/agent_project.h"
#include "app/platform/failure.h"
#include "ui/foundation/clock.h"

namespace corvane {

// An agent object that cannot be read as a record at all.
class AgentReadError : public Failure {
 public:
  using Failure::Failure;
};

// Whether the agent is working, as the daemon last said.
struct AgentActivity {
  std::string state;  // "working", "idle" or "unknown"
  std::string epoch;
  int64_t revision = 0;
  int64_t validForMs = 0;  // 0 to 30000

  static std::optional<AgentActivity> fromJson(const boost::json::value& json);
  // `validForMs` takes no part in equality (nor in the hash).
  bool operator==(const AgentActivity& other) const {
    return state == other.state && epoch == other.epoch && revision == other.revision;
  }
};

struct AgentCloudLink {
  std::string label;
  std::string url;
  bool operator==(const AgentCloudLink&) const = default;
};

// An agent that runs in the cloud rather than on a machine.
struct AgentCloud {
  std::string place = "The cloud";
  // "starting", "working", "needs_input", "idle", "failed" or "stopped".
  std::string state = "idle";
  std::optional<std::string> activity;
  std::vector<AgentCloudLink> links;
  int64_t messages = 0;

  // Always a record: anything but an object reads as an empty one.
  static AgentCloud fromJson(const boost::json::value& json);
  bool working() const { return state == "working" || state == "starting"; }
  // The first link to a pull-request page on the recognised web host.
  std::optional<AgentCloudLink> pullRequest() const;
  bool operator==(const AgentCloud&) const = default;
};

struct AgentOutputStats {
  // `linesAdded` and `linesRemoved` are present together or not at all.
  std::optional<int64_t> linesAdded;
  std::optional<int64_t> linesRemoved;
  std::optional<int64_t> pullRequestsCreated;
  std::optional<WallTime> updatedAt;

  // None for a non-object and for statistics that would be empty.
  static std::optional<AgentOutputStats> fromJson(const boost::json::value& json);
  bool isEmpty() const { return !(linesAdded && linesRemoved) && !pullRequestsCreated; }
  bool operator==(const AgentOutputStats&) const = default;
};

enum class AgentPhaseState { Pending, Active, Done, Failed };

struct AgentPhase {
  std::string id;
  std::string name;
  AgentPhaseState state = AgentPhaseState::Pending;
  std::optional<std::string> artifact;

  static std::optional<AgentPhase> fromJson(const boost::json::value& json);
  bool operator==(const AgentPhase&) const = default;
};

// The agent's own report on its task.
struct AgentVerdict {
  bool ready = false;
  std::optional<std::string> summary;
  int64_t errors = 0;    // 0 to 9999
  int64_t warnings = 0;  // 0 to 9999
  std::optional<std::string> artifact;
  std::vector<AgentPhase> phases;  // at most 12
  std::optional<WallTime> updatedAt;

  static std::optional<AgentVerdict> fromJson(const boost::json::value& json);
  // The first active phase.
  std::optional<AgentPhase> activePhase() const;
  // The active phase, else the last one that is not pending.
  std::optional<AgentPhase> currentPhase() const;
  bool operator==(const AgentVerdict&) const = default;
};

struct ForkedFrom {
  std::string agentId;
  std::string name = "a corvane";

  static std::optional<ForkedFrom> fromJson(const boost::json::value& json);
  bool operator==(const ForkedFrom&) const = default;
};

// No machine serves the model.
struct GridNoteNotServed {
  std::string model;
  bool operator==(const GridNoteNotServed&) const = default;
};
// The machine that serves the model is offline.
struct GridNoteOffline {
  std::string model;
  std::string machine;
  bool operator==(const GridNoteOffline&) const = default;
};

// Why a local model grid agent cannot be served right now.
struct GridNote {
  std::variant<GridNoteNotServed, GridNoteOffline> kind;

  static std::optional<GridNote> fromWire(const boost::json::value& json);
  bool operator==(const GridNote&) const = default;
};

enum class GridWebSearch { On, Unavailable, Unsupported };
enum class GridSectionState { Awake, Asleep, Waking, Unknown };

// What the daemon's runtime model id says about the model an agent runs.
struct RuntimeModelDetails {
  std::string effort;  // lower-cased
  std::string model;
  std::string label;  // modelDisplayName(model)
  bool operator==(const RuntimeModelDetails&) const = default;
};

// The changes `Agent::copyWith` makes; an absent member keeps the field.
struct AgentChanges {
  std::optional<std::string> name = std::nullopt;
  std::optional<std::string> status = std::nullopt;
  std::optional<bool> terminalAvailable = std::nullopt;
  std::optional<AgentGitContext> gitContext = std::nullopt;
  std::optional<WallTime> lastOpenedAt = std::nullopt;
  bool clearClosePlan = false;
};

struct Agent {
  std::optional<AgentActivity> activity;
  std::string id;
  std::optional<std::string> sessionId;
  std::string name = "corvane";
  std::optional<std::string> title;
  std::optional<std::string> engine;
  std::optional<std::string> engineDisplayName;
  std::optional<std::string> engineIconHint;
  std::optional<std::string> codexHome;
  std::optional<std::string> claudeHome;
  std::optional<std::string> runtimeModelLabel;
  std::optional<std::string> runtimeEffort;
  std::optional<std::string> runtimeModel;
  std::optional<std::string> gridModel;
  std::optional<GridWebSearch> gridWebSearch;
  std::optional<std::string> gridBaseUrl;
  std::optional<GridSectionState> gridState;
  std::optional<GridNote> gridNote;
  std::optional<std::string> parentAgentId;
  std::optional<std::string> startedBy;
  std::optional<AgentProject> project;
  std::optional<AgentGitContext> gitContext;
  std::optional<WallTime> updatedAt;
  std::optional<WallTime> createdAt;
  bool closeSupported = false;
  std::optional<bool> nameChosen;
  std::optional<std::string> closePlanState;
  std::optional<std::string> closePlanDetail;
  std::optional<WallTime> lastOpenedAt;
  std::optional<int64_t> totalTokens;
  std::optional<WallTime> tokenUsageUpdatedAt;
  std::optional<AgentOutputStats> outputStats;
  std::string status = "active";
  std::string launchState = "ready";
  std::optional<std::string> launchError;
  std::optional<std::string> launchDetail;
  bool terminalAvailable = false;
  std::optional<std::string> terminalReason;
  std::optional<std::string> wyl;
  std::optional<std::string> wylName;
  std::optional<std::string> viewerUrl;
  std::optional<std::string> viewerError;
  std::optional<std::string> viewerName;
  std::optional<AgentVerdict> verdict;
  std::optional<ForkedFrom> forkedFrom;
  std::optional<bool> forkable;
  std::optional<std::string> resumeMode;
  std::optional<std::string> permissionMode;
  std::optional<bool> bypassPermission;
  std::optional<std::string> namedAgent;
  std::optional<AgentCloud> cloud;
  std::vector<std::string> launchArgs;

  // Throws AgentReadError when `id` is not a string, when `name` or
  // `status` is neither a string nor null, or when `grid` is neither an
  // object nor null. Every other flaw leaves its field absent or default.
  static Agent fromJson(const boost::json::object& json);

  Agent copyWith(const AgentChanges& changes) const;

  // `name`, or for an automatic name the trimmed title, else "Untitled Pane".
  std::string displayName() const;
  bool isStopped() const { return status == "stopped"; }
  // The git context's choice for `project` when it makes one, else `project`.
  std::optional<AgentProject> displayProject() const;
  bool canResumeConversation() const;
  bool canPauseAndResume() const;
  bool canFork() const;
  bool resumesFreshConversation() const;
  // True when `other` is a later report of this same session.
  bool continuesSession(const Agent& other) const;

  bool operator==(const Agent&) const = default;
};

// A generated name: "corvane-N" or "agent-N" (N from 1), or any text then
// " corvane " and a day-month time stamp.
bool isAutomaticCorvaneName(std::string_view name);

// Machine ids compare without dashes and case.
bool sameMachineId(std::string_view a, std::string_view b);

// Reads the raw `selectedModel` value of an agent; none unless it is a
// runtime model id of this agent (`agentId`) on this engine.
std::optional<RuntimeModelDetails> runtimeModelDetails(const boost::json::value& selectedModel,
                                                       std::string_view agentId,
                                                       const std::optional<std::string>& engine);

// The display name of a model id ("claude-opus-4-1" gives "Opus 4.1",
// "gpt-5-codex" gives "GPT-5 Codex"); unknown ids are returned unchanged.
std::string modelDisplayName(std::string_view modelId);

}  // namespace corvane

template <>
struct std::hash<corvane::AgentActivity> {
  std::size_t operator()(const corvane::AgentActivity& a) const noexcept {
    std::size_t h = std::hash<std::string>()(a.state);
    h = h * 31 + std::hash<std::string>()(a.epoch);
    return h * 31 + std::hash<int64_t>()(a.revision);
  }
};
