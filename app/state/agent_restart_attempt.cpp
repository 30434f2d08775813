#include "app/state/agent_restart_attempt.h"

namespace corvane {

std::string restartFailureText(const std::string& code, const std::optional<std::string>& detail, bool resume) {
  auto is = [&](std::initializer_list<const char*> codes) {
    for (const char* c : codes) {
      if (code == c) return true;
    }
    return false;
  };
  if (code == "PTY_HOST_UNAVAILABLE") {
    return "Corvane could not open a terminal on this machine. Run corvane start on it, then try again.";
  }
  if (detail && !detail->empty() &&
      !is({"IDENTITY_UNAVAILABLE", "CWD_NOT_FOUND", "SESSION_FOLDER_GONE", "GRID_CREDENTIAL_REQUIRED",
           "ENGINE_NOT_INSTALLED", "ENGINE_UNAVAILABLE"})) {
    return *detail;
  }
  if (code == "ENGINE_LAUNCH_REFUSED") {
    return resume ? "This engine cannot start on this machine. Nothing was started."
                  : "This engine cannot start on this machine. Nothing was stopped.";
  }
  if (is({"UNSUPPORTED_ON_REMOTE", "UNSUPPORTED"})) {
    return resume ? "Update the corvane CLI on this machine to open saved corvanes."
                  : "Update the corvane CLI on this machine to restart a corvane.";
  }
  if (code == "AGENT_BUSY") return "Another operation is changing this corvane. Wait for it to finish, then retry.";
  if (code == "RESUME_UNAVAILABLE") {
    return "The saved conversation is unavailable. The corvane can still be started fresh.";
  }
  if (code == "RESUME_SESSION_MISMATCH") {
    return "The corvane came back on a different conversation. The saved one is still kept.";
  }
  if (code == "RESUME_FAILED") return "The corvane did not come back. Its output and conversation are kept.";
  if (code == "IDENTITY_UNAVAILABLE") {
    return "The saved conversation could not be verified. Check that its agent account and project are still "
           "available, then retry. You can also start a new corvane; the saved one is kept.";
  }
  if (is({"CWD_NOT_FOUND", "SESSION_FOLDER_GONE"})) {
    return "The project folder is unavailable. Restore it, then retry, or start a new corvane in another folder.";
  }
  if (code == "GRID_CREDENTIAL_REQUIRED") {
    return "Reconnect the model provider in Models, then retry. Your saved conversation is kept.";
  }
  if (is({"ENGINE_NOT_INSTALLED", "ENGINE_UNAVAILABLE"})) return "Install this agent on the computer, then retry.";
  return resume ? "Could not open this corvane: " + code : "Restart failed: " + code;
}

}  // namespace corvane
