// One agent creation with its receipt id and receipt state. The caller keeps
// it between the user's tries: a creation whose answer was lost is asked
// about by its creation id, never sent twice.
//
//   auto attempt = std::make_shared<AgentCreationAttempt>();
//   auto failure = co_await agents.createAgent({.machineId = id, .engine = "codex", .attempt = attempt});
//   if (failure && attempt->submitted) offerStatusCheck();   // same attempt, same creation id
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <optional>
#include <string>

#include "app/core/launch_setup.h"
#include "app/state/project_folder_request.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

struct LaunchModel {
  std::string model;
  std::optional<std::string> effort = std::nullopt;
};

// `bytes` bytes of the secure random source as lower-case hex digits.
std::string secureRandomHex(std::size_t bytes);
// 16 lower-case hex digits from 8 bytes of the secure random source.
std::string newCreationId();

struct AgentCreationAttempt {
  struct Options {
    bool background = false;
    std::function<Future<void>(const std::string& machineId, const std::string& creationId)> beforeSubmit = nullptr;
    std::optional<std::string> creationId = std::nullopt;
    std::optional<Duration> holdWait = std::nullopt;
    std::optional<LaunchModel> launchModel = std::nullopt;
  };
  AgentCreationAttempt() : AgentCreationAttempt(Options{}) {}
  explicit AgentCreationAttempt(Options o)
      : launchModel(std::move(o.launchModel)),
        holdWait(o.holdWait),
        beforeSubmit(std::move(o.beforeSubmit)),
        creationId(o.creationId ? std::move(*o.creationId) : newCreationId()),
        background(o.background) {}

  std::optional<LaunchModel> launchModel;
  bool launchModelDropped = false;
  std::optional<Duration> holdWait;
  std::function<Future<void>(const std::string& machineId, const std::string& creationId)> beforeSubmit;
  std::string creationId;
  std::optional<std::string> machineId;
  std::optional<boost::json::object> request;
  std::optional<Future<std::optional<std::string>>> running;
  bool submitted = false;
  bool completed = false;
  std::optional<std::string> holdDetail;
  bool stillStarting = false;
  bool cancelling = false;
  bool background = false;
  // A clone's Codex profile comes from its source: the machine's support
  // for choosing one is not asked.
  bool inheritsCodexHome = false;
  std::optional<std::string> agentId;
  std::optional<std::string> result;
  std::optional<std::string> preparedFolder;
  std::optional<std::string> errorCode;
  std::optional<std::string> existingFolder;
  std::optional<std::string> clonedVia;  // SSH host alias the prepared folder was cloned through
  std::optional<ProjectFolderRequest> projectFolder;
  std::optional<std::string> swarmId;  // the desktop tab the new pane goes to
  // A worktree made here for this creation, discarded when it is cancelled.
  struct PreparedWorktree {
    std::string folder;
    bool existingBranch = false;
  };
  std::optional<PreparedWorktree> preparedWorktree;
  // The project name of the last retry under a new generated name.
  std::optional<std::string> generatedName;
  int64_t generatedRetries = 0;

  std::optional<std::string> complete(std::optional<std::string> r) {
    completed = true;
    submitted = false;
    holdDetail.reset();
    stillStarting = false;
    result = std::move(r);
    return result;
  }
  void retryWithoutLaunchModel() {
    launchModelDropped = true;
    completed = false;
    result.reset();
    errorCode.reset();
  }
};

// The text of a refused creation (the daemon's code and detail) on machine `m`.
std::string creationFailureMessage(const std::string& code, const std::optional<std::string>& detail,
                                   const std::string& m);
// "“name” already exists on M. …" for the last segment of `folder`.
std::string projectExistsMessage(const std::string& folder, const std::string& m);
// Codes whose refusal of `agent_create` is final.
bool knownCreationCode(const std::string& code);
bool cloudCreationCode(const std::string& code);
// Begins with a slash, a drive letter and ":\" or ":/", or two backslashes.
bool absoluteFolder(const std::string& folder);

}  // namespace corvane
