// Menu actions (a method name and an argument map) turned into screen
// operations: row envelopes unwrapped, a second press on an open title-bar
// dropdown closing it, transient menus dismissed, the pending-keys line,
// the gate (mounted, no dialog of the screen's own, route current), command
// routing, and one operation per method behind its own argument guard,
// with focus settled after the actions that move it.
//
//   NativeActionDispatcher d(host);
//   d.main["select"] = {.guard = needsText("id"), .run = [&](auto& a) { w.selectSwarm(textArg(a, "id").value()); }};
//   co_await d.onNative({"rowAction", {{"method", "select"}, {"arguments", {{"id", "swarm-2"}}}}});
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <boost/json.hpp>

#include "app/screens/swarm_menu_bus.h"
#include "ui/foundation/future.h"

namespace corvane {

std::optional<std::string> textArg(const boost::json::object& args, const char* key);
std::optional<int64_t> intArg(const boost::json::object& args, const char* key);

struct NativeAction {
  // Arguments checked before use; a failed check skips the action quietly.
  std::function<bool(const boost::json::object& args)> guard{};
  std::function<void(const boost::json::object& args)> run{};
};
std::function<bool(const boost::json::object&)> needsText(const char* key);

// What the dispatcher needs of the screen; unset functions count as "no".
struct NativeDispatchHost {
  std::function<bool()> mounted{};
  // Mounted, no dialog of the screen's own, no spoken task, route current.
  std::function<bool()> gateOpen{};
  // The name of the open title-bar dropdown, if any, and how to close it.
  std::function<std::optional<std::string>()> openDropdown{};
  std::function<void()> closeDropdown{};
  std::function<void()> dismissTransientMenus{};
  std::function<void()> closeSearch{};
  // Applies pending focus changes after the next frame.
  std::function<void()> settleFocus{};
  std::function<void(const std::string& command)> runShortcut{};
  std::function<const std::string&()> pendingKeys{};
  std::function<void(std::string keys)> setPendingKeys{};
};

class NativeActionDispatcher {
 public:
  explicit NativeActionDispatcher(NativeDispatchHost host) : host_(std::move(host)) {}

  // Run before the palette closes (the palette stays as it is).
  std::map<std::string, NativeAction> early;
  // Run after the palette closed and transient menus were dismissed.
  std::map<std::string, NativeAction> main;

  // The bus handler.
  Future<boost::json::value> onNative(const MenuCall& call);
  void actOnNative(const std::string& method, const boost::json::object& args);

  // The methods after which keyboard focus is settled.
  static const std::set<std::string>& refocusSet();
  // The command a method stands for ("cloneAgent" → "agent.clone"), if any.
  static std::optional<std::string> commandOf(const std::string& method);
  // The key descriptions of a "keymapPending" list joined by spaces; none
  // for more than 4 keys or a key that is not a text.
  static std::optional<std::string> pendingKeysText(const boost::json::value& keys);

 private:
  bool is(const std::function<bool()>& f) const { return f && f(); }
  NativeDispatchHost host_;
};

}  // namespace corvane
