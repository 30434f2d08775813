// The in-process link between the workspace screen and the menu: menu rows
// deliver actions (a method name and an argument map) to the screen's
// handler; the screen publishes "update" and "keymapState", which the bus
// applies to the menu state the menu bar reads.
//
//   swarmMenuBus().setHandler([this](const MenuCall& c) { return onNative(c); });
//   co_await swarmMenuBus().receive({"newTab", {}});
//   swarmMenuBus().send("update", {{"enabled", true}});
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "ui/foundation/change_notifier.h"
#include "ui/foundation/future.h"

namespace corvane {

struct MenuCall {
  std::string method;
  boost::json::value arguments;
};

// One row of the navigation record or the closed work.
struct SwarmMenuEntry {
  std::string id;
  std::string title;
  std::string machineName;
  std::optional<std::string> engine;
  std::optional<std::string> iconAsset;
  bool current = false;
  bool canReopen = false;
  static SwarmMenuEntry fromMap(const boost::json::object& map);
  bool operator==(const SwarmMenuEntry&) const = default;
};

// What the menu shows. A bool is none when its key was missing or not a
// bool; readers treat none as false.
class SwarmMenuState final : public ChangeNotifier {
 public:
  std::optional<bool> enabled = false;
  std::optional<bool> canReopen = false;
  std::optional<bool> canFind = false;
  std::optional<bool> canClosePane = false;
  std::optional<bool> canGoBack = false;
  std::optional<bool> canGoForward = false;
  std::optional<bool> canShowAgentMessages = false;
  std::optional<bool> canShowTabActivity = false;
  std::optional<bool> tabActivityOpen = false;
  // Only the actions that were true.
  std::map<std::string, bool> tabShareActions;
  std::vector<SwarmMenuEntry> history;
  std::vector<SwarmMenuEntry> closedHistory;
  std::map<std::string, bool> paneActions;
  // "make" or "remove".
  std::optional<std::string> leaderAction;
  // Key hint by command id or menu action name.
  std::map<std::string, std::string> hints;

  // Reads an "update" payload (every field from its own key).
  void applyUpdate(const boost::json::object& payload);
  // Rebuilds the hints from a "keymapState" payload: the workspace rows
  // first, then the other contexts; the first hint met wins.
  void applyKeymap(const boost::json::object& payload);
};

class SwarmMenuBus {
 public:
  using Handler = std::function<Future<boost::json::value>(const MenuCall&)>;

  SwarmMenuState& state() { return state_; }
  // Replaces the handler; none clears it.
  void setHandler(Handler handler) { handler_ = std::move(handler); }
  bool hasHandler() const { return static_cast<bool>(handler_); }
  // Runs the handler with the call (not serialised: a second call starts
  // at once); null at once without a handler.
  Future<boost::json::value> receive(const MenuCall& call);
  // Applies "update" and "keymapState" (the state notifies once); other
  // methods change nothing.
  Future<void> send(const std::string& method, const boost::json::object& payload);

 private:
  SwarmMenuState state_;
  Handler handler_;
};

// The process-wide bus, made on first use.
SwarmMenuBus& swarmMenuBus();

}  // namespace corvane
