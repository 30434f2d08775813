// The callbacks through which the state layer asks the workspace screen
// for interface work. A hook is empty while no screen is shown (callers
// then skip the work). Setting one hands back an owner token; clearing
// with a token empties the hook only while that owner still holds it, so a
// screen going away never removes a newer screen's handler.
//
//   ScreenHookToken t = app.screenHooks().paneActionHint.set([this](auto& text) { showHint(text); });
//   if (auto& hint = app.screenHooks().paneActionHint) hint("Could not change new work.");
//   app.screenHooks().paneActionHint.clear(t);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <boost/json.hpp>

#include "ui/foundation/future.h"

namespace corvane {

using ScreenHookToken = uint64_t;

namespace internal {
inline ScreenHookToken nextScreenHookToken() {
  static ScreenHookToken next = 0;
  return ++next;
}
}  // namespace internal

template <class Signature>
class ScreenHook {
 public:
  using Function = std::function<Signature>;

  ScreenHookToken set(Function fn) {
    fn_ = std::move(fn);
    owner_ = fn_ ? ::corvane::internal::nextScreenHookToken() : 0;
    return owner_;
  }
  // Empties the hook when `token` still owns it; true when it did.
  bool clear(ScreenHookToken token) {
    if (token == 0 || token != owner_) return false;
    fn_ = nullptr;
    owner_ = 0;
    return true;
  }
  bool holds(ScreenHookToken token) const { return token != 0 && token == owner_; }
  explicit operator bool() const { return static_cast<bool>(fn_); }
  template <class... A>
  decltype(auto) operator()(A&&... args) const {
    return fn_(std::forward<A>(args)...);
  }

 private:
  Function fn_;
  ScreenHookToken owner_ = 0;
};

struct ScreenHooks {
  // Whether a desk device may navigate the screen's pickers now.
  ScreenHook<bool()> deviceNavigationGate;
  // A desk device's form operation; its answer (null when refused).
  ScreenHook<boost::json::value(const boost::json::object& operation)> deviceFormHandler;
  // Reviews the sessions of closing panes; false keeps them open.
  ScreenHook<Future<bool>(const std::vector<int>& paneIds)> sessionCloseReview;
  ScreenHook<void(const std::string& machineId, const std::string& agentId)> companionAgentChange;
  ScreenHook<bool(const std::string& machineId, const std::string& agentId)> companionAgentCheck;
  // Focuses the agent's pane and opens the palette in agent mode.
  ScreenHook<void(const std::string& machineId, const std::string& agentId)> paneAgentsOpener;
  // A short message about a pane action, at the bottom of the window.
  ScreenHook<void(const std::string& text)> paneActionHint;
  // Offers desktop notifications.
  ScreenHook<void()> notificationOffer;
  // A tapped system notification: a kind ("@mention", "@chat", "@message",
  // "@device") or a machine id, and an id.
  ScreenHook<void(const std::string& kindOrMachine, const std::string& id)> notificationTap;
};

}  // namespace corvane
