// The offer to bring an agent into a Swarm the user joined as a
// collaborator without an agent of their own there. It reads the Swarm
// through `BringAgentSwarms` (the Swarm client's side) and asks the user
// through the state object's join-account requests.
//
//   BringAgentOffers offers(swarms, {.userId = ..., .markJoinSeen = ..., .ask = ...});
//   offers.offer("swarm-1").ignore();   // after the user joined it
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

// What the offer reads of one Swarm's snapshot for the user.
struct BringAgentSwarmView {
  std::string name;
  std::optional<std::string> userRole;  // the user's role among its people
  bool userMayWrite = false;
  bool userHasMainBuddy = false;  // a main buddy agent of the user's is there
};

class BringAgentSwarms {
 public:
  virtual ~BringAgentSwarms() = default;
  virtual bool controllerOpen(const std::string& swarmId) const = 0;
  // Fails when the Swarm cannot be read.
  virtual Future<void> openController(const std::string& swarmId) = 0;
  // None while the controller has no snapshot.
  virtual std::optional<BringAgentSwarmView> view(const std::string& swarmId, const std::string& userId) const = 0;
  virtual Future<void> refresh(const std::string& swarmId) = 0;
  virtual void release(const std::string& swarmId) = 0;
  // The Swarm the active tab shows, if any.
  virtual std::optional<std::string> activeSwarmId() const = 0;
};

class BringAgentOffers final : public Controller {
 public:
  struct Hooks {
    std::function<std::optional<std::string>()> userId = nullptr;  // none when signed out
    std::function<void(const std::string& swarmId)> markJoinSeen = nullptr;
    // Shows the request and answers it (none when nobody did in time).
    std::function<Future<std::optional<bool>>(std::string swarmId, std::string name, std::string userId)> ask =
        nullptr;
  };
  BringAgentOffers(BringAgentSwarms& swarms, Hooks hooks) : swarms_(swarms), hooks_(std::move(hooks)) {}

  Future<void> offer(std::string swarmId);
  bool checking(const std::string& swarmId) const { return checks_.contains(swarmId); }
  // "user id/Swarm id" of the Swarms offered or needing no offer.
  const std::set<std::string>& offered() const { return offered_; }
  void noteOffered(const std::string& userId, const std::string& swarmId) { offered_.insert(userId + "/" + swarmId); }

 private:
  Future<void> check(std::string swarmId, std::string userId);

  BringAgentSwarms& swarms_;
  Hooks hooks_;
  std::set<std::string> checks_;
  std::set<std::string> offered_;
};

}  // namespace corvane
