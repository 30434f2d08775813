#include "app/notify/agent_alert.h"

namespace corvane {

std::string_view alertSoundName(AlertKind kind) {
  switch (kind) {
    case AlertKind::done:
      return "done";
    case AlertKind::failed:
      return "failed";
    case AlertKind::needsYou:
      return "needs-you";
  }
  return "done";
}

}  // namespace corvane
