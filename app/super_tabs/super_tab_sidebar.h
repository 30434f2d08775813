// What the user last looked at in an open Swarm's sidebar and panes: the
// agent terminal (or group of terminals) each conversation shows, the
// devices page, expanded machines, folded sections and decisions put
// aside. Kept in the controller's local state document so the Swarm opens
// again as it was left. Owned by its controller; UI loop only.
//
//   auto& bar = controller.sidebar();
//   bar.selectTerminal("c1", std::string("a1"));
//   for (const auto& agent : bar.terminalAgents("c1")) ...
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/super_tabs/super_tab_message.h"
#include "app/super_tabs/super_tab_person.h"

namespace corvane {

class SuperTabController;

class SuperTabSidebar {
 public:
  explicit SuperTabSidebar(SuperTabController& controller);
  SuperTabSidebar(const SuperTabSidebar&) = delete;
  SuperTabSidebar& operator=(const SuperTabSidebar&) = delete;

  std::vector<std::shared_ptr<const SuperTabAgent>> terminalAgents(const std::string& conversationId) const;
  bool groupTerminalsOpen(const std::string& conversationId) const;
  void selectTerminal(const std::string& conversationId, const std::optional<std::string>& agentId);
  void selectGroupTerminals(const std::string& conversationId);
  // A one-shot request the Swarm workspace takes on its next build.
  void openAgentTerminal(const std::string& agentId, std::optional<std::string> conversationId = std::nullopt);
  std::optional<std::pair<std::string, std::optional<std::string>>> takeTerminalRequest();

  bool devicesSelected() const;
  void selectDevices();
  void leaveDevices();

  bool isMachineExpanded(const std::string& machineId) const;
  void toggleMachineExpanded(const std::string& machineId);
  // "Your Team", "Projects", "Top Teams" and "Your Machines".
  void toggleAgentsGroup();
  void toggleProjectsGroup();
  void toggleTopTeamsGroup();
  void toggleYourMachinesGroup();

  std::set<std::string> decisionsAside() const;
  void setDecisionsAside(const std::vector<std::string>& ids, bool aside);
  void forgetDecisionsAside(const std::function<bool(const std::string&)>& gone);

  // The step name of a message of a review's step conversation.
  std::optional<std::string> stepNameOf(const SuperTabMessage& message) const;

 private:
  bool gone() const;
  void toggle(bool& flag);
  void moveDevices(bool on);

  SuperTabController& c_;
  std::optional<std::pair<std::string, std::optional<std::string>>> terminalRequest_;
};

}  // namespace corvane
