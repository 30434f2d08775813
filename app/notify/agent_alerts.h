// Two outlets of agent alerts: `AgentAlerts`, the short list of in-window
// banners (each lives 7 s, at most 3, one per agent), and `AlertSounds`,
// which asks the native side to play the kind's sound at most once per
// 1.5 s on `corvane/swarm_tabs`. Each is gated by its own stored switch.
//
//   AgentAlerts alerts(screenAlertStore());
//   alerts.post(alert);                  // listeners rebuild the banners
//   for (const AgentAlert& a : alerts.alerts()) ...   // newest first
//   AlertSounds sounds(alertSoundStore());
//   sounds.play(AlertKind::done);
//
// Loop thread only; time comes from the loop's clock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/core/on_off_preference.h"
#include "app/notify/agent_alert.h"
#include "ui/foundation/controller.h"
#include "ui/services/method_channel.h"

namespace corvane {

inline constexpr char kSwarmTabsChannel[] = "corvane/swarm_tabs";
inline constexpr Duration kAgentAlertLifetime = 7s;
inline constexpr std::size_t kMaxAgentAlerts = 3;
inline constexpr Duration kAlertSoundGap = 1500ms;

class AgentAlerts final : public Controller {
 public:
  // `screenAlerts` must outlive this object.
  explicit AgentAlerts(OnOffPreference& screenAlerts) : screenAlerts_(screenAlerts) {}

  // Nothing while screen alerts are off; otherwise replaces the agent's
  // alert and keeps the 3 newest.
  void post(AgentAlert alert);
  // Removes the agent's alert; listeners hear of it only when the list changed.
  void dismiss(const std::string& machineId, const std::string& agentId);
  // Newest first.
  std::vector<AgentAlert> alerts() const;

 private:
  bool dropExpired();
  void reschedule();

  OnOffPreference& screenAlerts_;
  std::vector<AgentAlert> alerts_;  // oldest first
  Timer expiry_;
};

class AlertSounds {
 public:
  // `sounds` must outlive this object.
  explicit AlertSounds(OnOffPreference& sounds, ui::BinaryMessenger* messenger = nullptr)
      : sounds_(sounds), channel_(kSwarmTabsChannel, messenger) {}

  // Sends `playAlert` unless switched off or the same sound played less
  // than 1.5 s ago; failures (no handler on Windows) are ignored.
  void play(AlertKind kind);

 private:
  OnOffPreference& sounds_;
  ui::MethodChannel channel_;
  std::map<std::string, MonoTime, std::less<>> lastPlayed_;
};

}  // namespace corvane
