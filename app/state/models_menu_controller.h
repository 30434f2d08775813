// The models menu's subscription rows: one per provider account, with what
// is left of its tightest usage window. Usage is read at start, every
// 300 s while the app is seen, and on demand at most once a minute.
//
//   ModelsMenuController menu(readRemoteUsage, &app.visible());
//   menu.start();
//   for (const SubscriptionRow& r : menu.rows()) show(r.status);
//
// UI loop only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "app/state/usage_controller.h"
#include "ui/foundation/controller.h"

namespace corvane {

struct SubscriptionRow {
  std::string title;  // "Anthropic" or "OpenAI"
  std::string account;
  std::optional<std::string> accountKey;
  bool local = false;
  std::vector<std::string> machines;
  std::string status;
  std::optional<double> remainingPercent;  // none: no figures shown
  std::vector<std::string> details;
  std::string engine;  // "claude" or "codex"
  std::optional<std::string> iconAsset;
  bool operator==(const SubscriptionRow&) const = default;
  // The row as a text-keyed map, keys in their documented order.
  boost::json::object toJson() const;
};

// "model:subscription:<engine>:<title>:<account key, else account>".
std::string subscriptionSearchId(const SubscriptionRow& row);

class ModelsMenuController final : public Controller {
 public:
  // `seen` (may be null) must outlive this controller.
  explicit ModelsMenuController(UsageController::ReadRemote readRemote, ValueNotifier<bool>* seen = nullptr);
  ~ModelsMenuController() override;
  void dispose() override;

  std::vector<SubscriptionRow> rows() const;
  // The row of the first account of `engine` read on that machine: this
  // computer when `local`, else a machine listed by that display name.
  std::optional<SubscriptionRow> subscriptionFor(const std::string& engine, bool local,
                                                 const std::string& machineName) const;
  // Ends with the read it started or joined; at once when none starts.
  Future<void> refresh();
  void start();
  // Forgets the readings; the next refresh reads at once.
  void reset();

  bool refreshing() const { return inflight_.has_value(); }
  UsageController& usage() { return usage_; }

 private:
  Future<void> read();
  SubscriptionRow rowOf(const UsageAccount& account, WallTime now) const;

  UsageController usage_;
  ValueNotifier<bool>* seen_;
  ListenerSubscription usageWatch_;
  ListenerSubscription seenWatch_;
  bool unseenTick_ = false;
  Timer timer_;
  std::optional<Future<void>> inflight_;
  std::optional<WallTime> lastStartedAt_;
  uint64_t generation_ = 0;
};

}  // namespace corvane
