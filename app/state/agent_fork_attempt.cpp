#include "app/state/agent_fork_attempt.h"

#include "app/core/text_units.h"

namespace corvane {

std::string forkFailureText(const std::string& code, const std::optional<std::string>& detail) {
  if (detail && !detail->empty()) return *detail;
  if (code == "UNSUPPORTED_ON_REMOTE" || code == "UNSUPPORTED") {
    return "Update the corvane CLI on this machine to fork a corvane.";
  }
  if (code == "AGENT_BUSY") return "This corvane is working. Wait for its turn to finish, then fork.";
  return "Fork failed: " + code;
}

std::optional<std::string> forkLimitsText(const std::string& name, const std::string& prompt) {
  if (graphemeLength(name) > 80) return "Use at most 80 characters for the name.";
  if (utf16Length(prompt) > 2000) return "Use at most 2000 characters for the first task.";
  return std::nullopt;
}

}  // namespace corvane
