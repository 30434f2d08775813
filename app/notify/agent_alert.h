// An alert about one agent, as the agents state raises it and the alert
// outlets (in-window banners, sounds, system notifications) show it.
//
//   AgentAlert a{.machineId = "m1", .agentId = "a1", .name = "Atlas", .kind = AlertKind::done, .at = now};
//   a.key();  // "m1/a1"
#pragma once

#include <string>
#include <string_view>

#include "ui/foundation/clock.h"

namespace corvane {

// In this order; the position is used by the notification and the status menu.
enum class AlertKind { done, failed, needsYou };

// The name of the kind's alert sound.
std::string_view alertSoundName(AlertKind kind);

struct AgentAlert {
  std::string machineId{};
  std::string agentId{};
  // The agent's trimmed display name, or its id when that is empty.
  std::string name{};
  AlertKind kind = AlertKind::done;
  // When it was raised, on the loop's clock.
  MonoTime at{};

  std::string key() const { return machineId + "/" + agentId; }
};

}  // namespace corvane
