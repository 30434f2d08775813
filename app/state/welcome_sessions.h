// The welcome page's list for an empty workspace: the six latest corvanes
// the user is likely to come back to (agents this workspace knows: opened
// before, in a pane, or opened in this run) and other tools' sessions of
// the last 30 days on every searchable machine.
//
//   WelcomeSessions sessions(welcomeHostFor(app));
//   sessions.load().ignore();                       // when the page opens
//   app.addListener([&] { sessions.appChanged(); });
//   for (const SwarmDestination& row : sessions.latest()) ...
//
// UI loop only.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/session_content_hit.h"
#include "app/state/session_list.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

class AppNotifier;

// One row the search catalog offers: an agent of a machine (its id is
// agentDestinationId's), or another tool's session.
struct SwarmDestination {
  std::string id;
  std::optional<std::string> agentId;
  std::string machineId;
  std::string title;
  std::optional<WallTime> lastActivityAt;
  std::string detail;  // the machine's name, when known
  bool operator==(const SwarmDestination&) const = default;
};

// Another tool's session, titled by its title or "Untitled conversation".
SwarmDestination externalSessionDestination(const SessionContentHit& hit, const ExternalSessionRef& ref,
                                            const std::string& machineName);

// What the list reads of the application.
class WelcomeHost {
 public:
  virtual ~WelcomeHost() = default;
  virtual const Clock& clock() const = 0;
  // The destination ids of the agents this workspace knows.
  virtual std::set<std::string> knownAgentIds() const = 0;
  // The catalog's agent rows.
  virtual std::vector<SwarmDestination> agentRows() const = 0;
  virtual std::vector<std::string> searchableMachineIds() const = 0;
  // None when the machine cannot be searched.
  virtual Future<std::optional<std::vector<SessionContentHit>>> searchSessions(const std::string& machineId,
                                                                              WallTime from, WallTime to) = 0;
  // Empty when the machine is not known.
  virtual std::string machineName(const std::string& machineId) const = 0;
};

// The application state object as the list's host.
std::unique_ptr<WelcomeHost> welcomeHostFor(AppNotifier& app);

class WelcomeSessions final : public Controller {
 public:
  static constexpr std::size_t kRows = 6;

  explicit WelcomeSessions(std::unique_ptr<WelcomeHost> host) : host_(std::move(host)) {}

  const std::vector<SwarmDestination>& latest() const { return latest_; }
  bool loading() const { return loading_; }
  Future<void> load();
  // On every change of the application: loads again for machines not
  // searched yet, or when known agents appeared after a load without any.
  void appChanged();
  void dispose() override;

 private:
  void publish(const std::vector<SwarmDestination>& known);

  std::unique_ptr<WelcomeHost> host_;
  std::vector<SwarmDestination> latest_;
  bool loading_ = false;
  bool disposed_ = false;
  std::set<std::string> searchedMachines_;
  bool hasKnown_ = false;
  std::vector<SwarmDestination> external_;
};

}  // namespace corvane
