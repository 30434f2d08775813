#include "app/state/models_menu_controller.h"

#include <algorithm>
#include <cmath>

#include "ui/foundation/loop.h"

namespace corvane {

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

double menuRemaining(const UsageWindow& w) { return std::clamp(100.0 - w.usedPercent, 0.0, 100.0); }

std::string menuRemainingText(const UsageWindow& w) {
  const double r = menuRemaining(w);
  if (r > 0 && r < 1) return "<1%";
  return std::to_string(static_cast<int64_t>(std::floor(r))) + "%";
}

bool menuStaleReading(const ProviderUsage& u, WallTime now) {
  if (u.readAt && now - *u.readAt > 1h) return true;
  return std::any_of(u.windows.begin(), u.windows.end(),
                     [&](const UsageWindow& w) { return w.resetsAt && *w.resetsAt <= now; });
}

}  // namespace

json::object SubscriptionRow::toJson() const {
  json::object o;
  o["title"] = title;
  o["account"] = account;
  o["accountKey"] = accountKey ? json::value(*accountKey) : json::value(nullptr);
  o["local"] = local;
  json::array names;
  for (const std::string& m : machines) names.emplace_back(m);
  o["machines"] = std::move(names);
  o["status"] = status;
  o["remainingPercent"] = remainingPercent ? json::value(*remainingPercent) : json::value(nullptr);
  json::array lines;
  for (const std::string& d : details) lines.emplace_back(d);
  o["details"] = std::move(lines);
  o["engine"] = engine;
  o["iconAsset"] = iconAsset ? json::value(*iconAsset) : json::value(nullptr);
  return o;
}

std::string subscriptionSearchId(const SubscriptionRow& row) {
  return "model:subscription:" + row.engine + ":" + row.title + ":" + (row.accountKey ? *row.accountKey : row.account);
}

ModelsMenuController::ModelsMenuController(UsageController::ReadRemote readRemote, ValueNotifier<bool>* seen)
    : usage_(std::move(readRemote)), seen_(seen) {
  usageWatch_ = listen(usage_, [this] { notifyListeners(); });
  if (seen_) {
    seenWatch_ = listen(*seen_, [this] {
      if (seen_->value() && unseenTick_) {
        unseenTick_ = false;
        refresh().ignore();
      }
    });
  }
}

ModelsMenuController::~ModelsMenuController() { dispose(); }

void ModelsMenuController::dispose() {
  if (isDisposed()) return;
  timer_.cancel();
  Controller::dispose();
  usage_.dispose();
}

Future<void> ModelsMenuController::refresh() {
  if (isDisposed()) return readyVoid();
  notifyListeners();
  if (inflight_) return *inflight_;
  const WallTime now = Loop::current().clock().wallNow();
  if (lastStartedAt_ && now - *lastStartedAt_ < 60s) return readyVoid();
  lastStartedAt_ = now;
  inflight_ = read();
  if (inflight_ && inflight_->isComplete()) inflight_.reset();
  notifyListeners();
  return inflight_ ? *inflight_ : readyVoid();
}

Future<void> ModelsMenuController::read() {
  const uint64_t generation = generation_;
  auto reading = guard(usage_.refresh());  // never fails
  co_await reading;
  if (generation == generation_) inflight_.reset();
  notifyListeners();
}

void ModelsMenuController::start() {
  if (isDisposed() || timer_.isActive()) return;
  refresh().ignore();
  timer_ = startPeriodic(300s, [this](int64_t) {
    if (!seen_ || seen_->value()) {
      refresh().ignore();
    } else {
      unseenTick_ = true;
    }
  });
}

void ModelsMenuController::reset() {
  if (isDisposed()) return;
  ++generation_;
  inflight_.reset();
  lastStartedAt_.reset();
  usage_.forgetRemote();
}

std::vector<SubscriptionRow> ModelsMenuController::rows() const {
  std::vector<SubscriptionRow> out;
  for (const UsageAccount& a : usage_.accounts()) out.push_back(rowOf(a, Loop::current().clock().wallNow()));
  return out;
}

std::optional<SubscriptionRow> ModelsMenuController::subscriptionFor(const std::string& engine, bool local,
                                                                     const std::string& machineName) const {
  for (const UsageAccount& a : usage_.accounts()) {
    if (usageProviderName(a.reading.provider) != engine) continue;
    const bool matches = local ? a.local
                               : std::find(a.machines.begin(), a.machines.end(), machineName) != a.machines.end();
    if (matches) return rowOf(a, Loop::current().clock().wallNow());
  }
  return std::nullopt;
}

SubscriptionRow ModelsMenuController::rowOf(const UsageAccount& a, WallTime now) const {
  const ProviderUsage& u = a.reading;
  SubscriptionRow row;
  row.title = u.provider == UsageProvider::claude ? "Anthropic" : "OpenAI";
  row.account = u.account.value_or("");
  row.accountKey = u.accountKey;
  row.local = a.local;
  row.machines = a.machines;
  row.engine = usageProviderName(u.provider);
  const bool refreshingNow = inflight_.has_value();
  const bool stale = menuStaleReading(u, now);
  const bool finite = std::all_of(u.windows.begin(), u.windows.end(),
                                  [](const UsageWindow& w) { return std::isfinite(w.usedPercent); });
  if (!stale && u.hasFigures() && finite) {
    const UsageWindow& t = *u.tightest();
    row.status = menuRemainingText(t) + " remaining";
    row.remainingPercent = menuRemaining(t);
    row.details.push_back("Limiting window: " + t.label);
    if (u.readAt) {
      const int64_t minutes = std::chrono::duration_cast<std::chrono::minutes>(now - *u.readAt).count();
      if (minutes >= 2) row.details.push_back("Read " + std::to_string(minutes) + " min ago");
    }
    for (const UsageWindow& w : u.windows) {
      std::string line = w.label + " — " + menuRemainingText(w) + " remaining";
      if (std::optional<std::string> in = resetsInLabel(w, now)) line += " · resets in " + *in;
      row.details.push_back(std::move(line));
    }
    return row;
  }
  if (stale) {
    row.status = refreshingNow ? "Checking usage…" : "Usage unavailable";
  } else if (u.status == UsageStatus::loading) {
    row.status = "Checking usage…";
  } else if (u.status == UsageStatus::signedOut) {
    row.status = "Not signed in";
  } else {
    row.status = "Usage unavailable";
  }
  if (stale && refreshingNow) {
    row.details.push_back("Reading the latest usage…");
  } else if (stale) {
    row.details.push_back("The last reading has expired. Reopen Models to refresh.");
  } else {
    row.details.push_back(u.message.value_or(row.status));
  }
  return row;
}

}  // namespace corvane
