// What a workspace tab's chip may do: the rows its menu offers from what is
// known of the tab (its shared tab, its linked Swarm, agent messages), and
// pausing new work in the Swarm linked to a tab.
//
//   TabMenuActions a = tabMenuActions(facts, tab.id, bodies);
//   co_await pauseSuperTab(host, "swarm-2");
#pragma once

#include <boost/json/object.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/screens/workspace_tab_menu.h"
#include "app/state/swarm.h"
#include "ui/foundation/future.h"

namespace corvane {

class SuperTabClient;
struct SwarmCommandBodies;

// What is known of a desk tab's shared tab.
struct SharedTabMenuInput {
  std::optional<bool> ownedByMe{};  // none: the tab is not shared
  bool sharedTabsPending = false;   // shared tabs are on and have not answered yet
  bool onSharingMachine = false;    // this computer serves the shared tab
  bool messagesOffered = false;
  bool viewerDevice = false;
  bool onOtherMachine = false;      // the tab lives on another machine
};

struct SharedTabMenu {
  bool shared = false;
  bool owned = false;
  bool canInvite = false;
  bool canMoveHere = false;
};
SharedTabMenu sharedTabMenu(const SharedTabMenuInput& in);

struct TabMenuFacts {
  bool enabled = false;       // the screen takes commands
  bool pauseOffered = false;  // linked Swarm open and writable
  bool paused = false;
  bool messagesOffered = false;
  SharedTabMenu shared{};
};

// Each runs with the tab id; an absent one gives no row.
struct TabMenuBodies {
  std::function<void(const std::string&)> rename{}, pause{}, invite{}, showMessages{}, stopSharing{}, moveHere{}, leave{};
};

TabMenuActions tabMenuActions(const TabMenuFacts& facts, const std::string& tabId, const TabMenuBodies& bodies);
// The screen's command bodies as the menu's, with its pause.
TabMenuBodies tabMenuBodies(const SwarmCommandBodies& b, std::function<void(const std::string&)> pause);

// The pause row's facts: the tab's Swarm controller is open and may write.
struct TabPauseFacts {
  bool offered = false;
  bool paused = false;
};
TabPauseFacts tabPauseFacts(const SuperTabClient* client, const Swarm& tab);

// What pausing needs of the linked Swarm.
struct SwarmPauseTarget {
  std::function<bool()> paused{};  // none or false: not paused
  std::function<Future<std::optional<boost::json::object>>(boost::json::object command)> command{};
  std::function<std::optional<std::string>()> failureText{};
};

struct TabPauseHost {
  // Any profile's tab by id.
  std::function<SwarmPtr(const std::string& tabId)> tab{};
  std::function<Future<SwarmPauseTarget>(const std::string& swarmId)> open{};
  std::function<bool()> mounted{};
  std::function<void(const std::string& text)> showHint{};
};

inline constexpr char kPauseFailed[] = "Could not change new work.";

// Switches whether new work is paused; a refused switch shows one hint.
Future<void> pauseSuperTab(TabPauseHost host, std::string tabId);

// The host's Swarm side from the application's Swarm client.
std::function<Future<SwarmPauseTarget>(const std::string& swarmId)> swarmPauseOpener(SuperTabClient& client);

}  // namespace corvane
