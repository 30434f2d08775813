// Names that an agents' machine suggests for a group of its agents (the
// daemon's `window_name`), cached per machine, agents and their display
// names. Never waits: a name not yet known is asked for after the current
// work and the owner is told when it arrives.
//
//   WindowNames names(ask, changed);
//   std::optional<std::string> shown = names.nameFor(request, canAsk);
//
// UI loop only; its timers run on the loop's clock.
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/foundation/future.h"
#include "ui/foundation/lifetime.h"
#include "ui/foundation/loop.h"

namespace corvane {

struct WindowNameRequest {
  std::vector<std::string> agentIds;
  std::string machineId;
  std::vector<std::string> names;  // the agents' display names, in order
  bool operator==(const WindowNameRequest&) const = default;
};

class WindowNames {
 public:
  using Ask = std::function<Future<boost::json::object>(const std::string& machineId,
                                                        const std::vector<std::string>& agentIds)>;
  static constexpr std::size_t kMaxEntries = 200;
  static constexpr Duration kPendingRetry = std::chrono::seconds(5);
  static constexpr Duration kCoolDown = std::chrono::seconds(600);
  static constexpr Duration kNoNameKept = std::chrono::seconds(600);

  WindowNames(Ask ask, std::function<void()> changed) : ask_(std::move(ask)), changed_(std::move(changed)) {}
  WindowNames(const WindowNames&) = delete;
  WindowNames& operator=(const WindowNames&) = delete;
  ~WindowNames() { lifetime_.end(); }

  std::optional<std::string> nameFor(const WindowNameRequest& request, bool canAsk);

 private:
  // Insertion-ordered, with a place kept when a key is filed again.
  template <class V>
  struct OrderedMap {
    std::vector<std::string> order;
    std::map<std::string, V> values;
    const V* find(const std::string& key) const {
      auto it = values.find(key);
      return it == values.end() ? nullptr : &it->second;
    }
    void set(const std::string& key, V value) {
      if (!values.contains(key)) order.push_back(key);
      values[key] = std::move(value);
    }
    bool erase(const std::string& key) {
      if (!values.erase(key)) return false;
      std::erase(order, key);
      return true;
    }
    void trim(std::size_t max) {
      while (order.size() > max) {
        values.erase(order.front());
        order.erase(order.begin());
      }
    }
  };

  Future<void> ask(std::string fullKey, std::string agentKey, WindowNameRequest request);
  void coolDown(const std::string& machineId);
  void tell() {
    if (changed_) changed_();
  }

  Ask ask_;
  std::function<void()> changed_;
  OrderedMap<std::optional<std::string>> answers_;
  OrderedMap<std::string> lastNames_;
  std::set<std::string> asking_;
  std::set<std::string> pendingKeys_;
  Timer pendingTimer_;
  std::map<std::string, Timer> machineCoolDowns_;
  std::vector<Timer> expiryTimers_;
  Lifetime lifetime_;
};

}  // namespace corvane
