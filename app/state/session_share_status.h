// Whether agent sessions are shared, and with how many people, per
// (machine, agent): asked once per pair until cleared, and kept in step
// with every share reply recorded through it.
//
//   CorvaneShareStatus shares(list);
//   shares.ensure("m1", "a1");                         // asks once
//   std::optional<CorvaneShare> s = shares.of("m1", "a1");
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

enum class CorvaneShareAccess { publicLink, privateShare };

struct CorvaneShare {
  CorvaneShareAccess access = CorvaneShareAccess::privateShare;
  int64_t people = 0;
  bool operator==(const CorvaneShare&) const = default;
};

// A share reply whose `shares` is neither a list nor absent.
class UnreadableShareReply : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// None when the reply says the session is not shared; throws
// UnreadableShareReply.
std::optional<CorvaneShare> corvaneShareFrom(const boost::json::object& reply);

class CorvaneShareStatus final : public Controller {
 public:
  using List = std::function<Future<boost::json::object>(const std::string& machineId, const std::string& agentId)>;
  explicit CorvaneShareStatus(List list) : list_(std::move(list)) {}

  std::optional<CorvaneShare> of(const std::string& machineId, const std::string& agentId) const;
  // Asks once per pair; a failed ask is asked again at the next call.
  void ensure(const std::string& machineId, const std::string& agentId);
  // Stores what the reply gives; an unreadable reply changes nothing.
  void record(const std::string& machineId, const std::string& agentId, const boost::json::object& reply);
  void clear();

 private:
  using Pair = std::pair<std::string, std::string>;
  Future<void> ask(Pair pair);

  List list_;
  std::map<Pair, CorvaneShare> shares_;
  std::set<Pair> asked_;
};

// Whether the panes below show their sessions' share state at all.
class PaneShareStatus final : public ui::InheritedView {
 public:
  PaneShareStatus(bool visible, ui::ViewPtr child) : InheritedView(std::move(child)), visible_(visible) {}
  bool visible() const { return visible_; }
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const PaneShareStatus&>(old).visible_ != visible_;
  }
  // The nearest enclosing scope's flag, false without one; the asking view
  // rebuilds when the flag changes, and only then.
  static bool visibleOf(ui::BuildContext& context) {
    const PaneShareStatus* scope = context.dependOn<PaneShareStatus>();
    return scope && scope->visible_;
  }

 private:
  bool visible_;
};

}  // namespace corvane
