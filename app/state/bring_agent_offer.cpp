#include "app/state/bring_agent_offer.h"

#include "app/logging/app_log.h"

namespace corvane {

Future<void> BringAgentOffers::offer(std::string swarmId) {
  std::optional<std::string> user = hooks_.userId ? hooks_.userId() : std::nullopt;
  if (!user || checks_.contains(swarmId)) co_return;
  checks_.insert(swarmId);
  const bool wasOpen = swarms_.controllerOpen(swarmId);
  std::exception_ptr failure;
  try {
    auto checking = guard(check(swarmId, *user));
    co_await checking;
  } catch (...) {
    failure = std::current_exception();
  }
  checks_.erase(swarmId);
  if (!wasOpen && swarms_.activeSwarmId() != swarmId && swarms_.controllerOpen(swarmId)) swarms_.release(swarmId);
  if (failure) std::rethrow_exception(failure);
}

Future<void> BringAgentOffers::check(std::string swarmId, std::string userId) {
  try {
    auto opening = guard(swarms_.openController(swarmId));
    co_await opening;
  } catch (...) {
    appLog().info("super-tabs", "bring-agent join deferred: org request failed");
    co_return;
  }
  auto sameUser = [&] { return hooks_.userId && hooks_.userId() == userId; };
  if (!sameUser()) co_return;
  std::optional<BringAgentSwarmView> view = swarms_.view(swarmId, userId);
  if (!view) {
    auto refreshing = guard(swarms_.refresh(swarmId));
    co_await refreshing;
    if (!sameUser()) co_return;
    view = swarms_.view(swarmId, userId);
  }
  if (!view) {
    appLog().info("super-tabs", "bring-agent join deferred: org unreadable");
    co_return;
  }
  if (view->userRole != "collaborator") {
    noteOffered(userId, swarmId);
    co_return;
  }
  if (hooks_.markJoinSeen) hooks_.markJoinSeen(swarmId);
  if (!view->userMayWrite || view->userHasMainBuddy || !hooks_.ask) co_return;
  auto asking = guard(hooks_.ask(swarmId, view->name, userId));
  std::optional<bool> answer = co_await asking;
  if (!answer) appLog().info("super-tabs", "bring-agent join prompt expired");
}

}  // namespace corvane
