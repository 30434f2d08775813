// The agents family of the application state: its part of the sign-in
// epoch and of the account clear, and the launch-claim expiry the bootstrap
// arms. The agents state fills it in; the base does nothing.
//
//   app.agentsFamily().clearTurnActivity();
#pragma once

#include <string>

namespace corvane {

class AppNotifier;
struct Agent;

class AgentsFamily {
 public:
  virtual ~AgentsFamily() = default;
  virtual void attach(AppNotifier& /*app*/) {}
  // The agent as the machine lists it; null when unknown.
  virtual const Agent* agent(const std::string& /*machineId*/, const std::string& /*agentId*/) const {
    return nullptr;
  }

  // Closes the terminal sessions opened for attachments.
  virtual void closeAttachmentSessions() {}
  // Closes the coding-memory connections opened for the owner.
  virtual void closeOwnerMemories() {}
  // Disposes the orchestrator projects' controllers and forgets them.
  virtual void disposeOrchestrators() {}
  // Empties the pending renames, stops, pauses, forks and restarts.
  virtual void clearPendingOperations() {}
  virtual void stopSyncTimers() {}
  virtual void clearTurnActivity() {}
  // Session previews, tails, share status, grid pictures and the models menu.
  virtual void clearSessionStores() {}
  virtual void armLaunchClaimExpiry() {}
};

}  // namespace corvane
