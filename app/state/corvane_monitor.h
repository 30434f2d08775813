// The two built-in catalog entries the application opens with one action
// on the user's own machine (the essentials), and the main screen's count
// of live sessions for the monitor item of its status line.
//
//   CorvaneMonitor monitor(app, foreground, source);
//   monitor.start();                               // after the first frame
//   status.text = monitor.label();                 // "Corvanes 3"
//
// The monitor reads no machine resources: it tells its listeners at every
// change of the application state and of the foreground flag, and counts.
// UI loop only.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/state/session_list.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

struct EssentialCorvane {
  std::string id;      // the catalog and environment entry id
  std::string label;   // the name given to the agent and its tab
  std::string folder;  // the base of the generated project folder's name
  std::optional<std::string> prompt;  // the first message of a new agent
};

// "Memories", then "Corvane Monitor".
const std::vector<EssentialCorvane>& essentialCorvanes();
const EssentialCorvane* essentialFor(const std::string& id);
inline constexpr char kCorvaneMonitorId[] = "ombrix/corvane-monitor";

// What the monitor counts from.
struct CorvaneMonitorSource {
  std::function<std::vector<SessionMachine>()> machines = nullptr;  // the machine table, in order
  std::function<std::set<SessionPair>()> panes = nullptr;           // agents the panes show
  std::function<bool(const std::string& machineId, const std::string& agentId)> opened = nullptr;
  std::string pointerVerb = "Click";
};

class CorvaneMonitor final : public Controller {
 public:
  CorvaneMonitor(Listenable& app, ValueNotifier<bool>& foreground, CorvaneMonitorSource source)
      : app_(app), foreground_(foreground), source_(std::move(source)) {}

  // Once; nothing after dispose.
  void start();
  Future<void> refresh() { return readyVoid(); }
  bool started() const { return started_; }
  int64_t generation() const { return generation_; }

  // Sessions (live ones included) in table order, and those that are live
  // on machines not shared with the user. Valid until the next call.
  const std::vector<CorvaneSession>& sessions();
  std::vector<CorvaneSession> live();
  std::string label();
  std::string detail();

 private:
  void environmentChanged();

  Listenable& app_;
  ValueNotifier<bool>& foreground_;
  CorvaneMonitorSource source_;
  bool started_ = false;
  int64_t generation_ = 0;
  std::vector<SessionMachine> table_;
  std::vector<CorvaneSession> sessions_;
  ListenerSubscription appListener_;
  ListenerSubscription foregroundListener_;
};

}  // namespace corvane
