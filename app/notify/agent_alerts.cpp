#include "app/notify/agent_alerts.h"

#include <algorithm>

#include "ui/foundation/loop.h"

namespace corvane {

namespace {
MonoTime loopNow() { return Loop::current().now(); }
}  // namespace

bool AgentAlerts::dropExpired() {
  const MonoTime now = loopNow();
  const auto before = alerts_.size();
  std::erase_if(alerts_, [&](const AgentAlert& a) { return now - a.at >= kAgentAlertLifetime; });
  return alerts_.size() != before;
}

void AgentAlerts::reschedule() {
  expiry_.cancel();
  if (alerts_.empty()) return;
  const Duration age = loopNow() - alerts_.front().at;
  expiry_ = startTimer(std::max(Duration::zero(), kAgentAlertLifetime - age), [this] {
    const bool dropped = dropExpired();
    reschedule();
    if (dropped) notifyListeners();
  });
}

void AgentAlerts::post(AgentAlert alert) {
  if (!screenAlerts_.value()) return;
  dropExpired();
  const std::string key = alert.key();
  std::erase_if(alerts_, [&](const AgentAlert& a) { return a.key() == key; });
  alerts_.push_back(std::move(alert));
  while (alerts_.size() > kMaxAgentAlerts) alerts_.erase(alerts_.begin());
  reschedule();
  notifyListeners();
}

void AgentAlerts::dismiss(const std::string& machineId, const std::string& agentId) {
  const auto before = alerts_.size();
  dropExpired();
  const std::string key = machineId + "/" + agentId;
  std::erase_if(alerts_, [&](const AgentAlert& a) { return a.key() == key; });
  if (alerts_.size() == before) return;
  reschedule();
  notifyListeners();
}

std::vector<AgentAlert> AgentAlerts::alerts() const { return {alerts_.rbegin(), alerts_.rend()}; }

void AlertSounds::play(AlertKind kind) {
  if (!sounds_.value()) return;
  const std::string_view sound = alertSoundName(kind);
  const MonoTime now = loopNow();
  if (auto it = lastPlayed_.find(sound); it != lastPlayed_.end() && now - it->second < kAlertSoundGap) return;
  lastPlayed_[std::string(sound)] = now;
  channel_.invokeMethod("playAlert", ui::EncodableMap{{"sound", std::string(sound)}}).ignore();
}

}  // namespace corvane
