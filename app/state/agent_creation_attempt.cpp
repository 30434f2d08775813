#include "app/state/agent_creation_attempt.h"

#include <array>
#include <set>

#include "app/core/secure_random.h"

namespace corvane {

std::string secureRandomHex(std::size_t bytes) {
  std::string raw = secureRandomString(bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : raw) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string newCreationId() { return secureRandomHex(8); }

namespace {

bool oneOf(const std::string& code, std::initializer_list<const char*> codes) {
  for (const char* c : codes) {
    if (code == c) return true;
  }
  return false;
}

std::string detailOr(const std::optional<std::string>& detail, std::string otherwise) {
  return detail && !detail->empty() ? *detail : std::move(otherwise);
}

}  // namespace

bool knownCreationCode(const std::string& code) {
  static const std::set<std::string> kCodes{
      "LAUNCH_MODEL_UNSUPPORTED", "INVALID_LAUNCH_MODEL", "INVALID_PROJECT_SOURCE", "INVALID_REPOSITORY",
      "PROJECT_EXISTS", "CWD_NOT_FOUND", "INVALID_CWD", "INVALID_ENGINE", "INVALID_GRID", "GRID_UNAVAILABLE",
      "INVALID_CODEX_HOME", "INVALID_WYL", "PROMPT_UNSUPPORTED", "PROMPT_TOO_LONG", "INVALID_PROMPT",
      "AGENT_UNSUPPORTED", "INVALID_AGENT", "INVALID_PERMISSION_MODE", "TMUX_UNAVAILABLE", "PTY_HOST_UNAVAILABLE",
      "ENGINE_LAUNCH_REFUSED", "CODEX_CLI_TOO_OLD", "TMUX_TOO_OLD_FOR_GRID", "GRID_CONFIG_FAILED",
      "UNSUPPORTED_ON_REMOTE", "UNSUPPORTED", "SESSION_OPEN_ELSEWHERE", "SESSION_IN_CORVANE", "SESSION_NOT_FOUND",
      "SESSION_FOLDER_GONE", "SESSION_OPEN_IN_TERMINAL", "SESSION_BUSY_IN_TERMINAL", "SESSION_STOP_FAILED",
      "INVALID_SESSION", "GUEST_NOT_ALLOWED", "GUEST_UNSUPPORTED", "GUEST_HELPER_REQUIRED", "GUEST_UNAVAILABLE",
      "GUEST_ENGINE_UNSUPPORTED", "GUEST_INVALID", "GUEST_HELPER_MISSING", "GUEST_HELPER_NOT_AUTHORIZED",
      "GUEST_RELAY_FAILED"};
  return kCodes.contains(code);
}

bool cloudCreationCode(const std::string& code) {
  return oneOf(code, {"NOT_CONNECTED", "INVALID_REQUEST", "CONNECTIONS_UNAVAILABLE", "CLOUD_FAILED", "BUSY",
                      "RATE_LIMITED", "UNREACHABLE", "SERVICE_UNAVAILABLE"});
}

std::string creationFailureMessage(const std::string& code, const std::optional<std::string>& detail,
                                   const std::string& m) {
  if (oneOf(code, {"INVALID_PROJECT_SOURCE", "INVALID_REPOSITORY", "PROJECT_PREPARATION_FAILED", "PROJECT_EXISTS",
                   "CLONE_FAILED", "CLONE_TIMEOUT", "GIT_PROJECT_UNAVAILABLE", "INVALID_BRANCH",
                   "BRANCH_SWITCH_FAILED", "WORKTREE_FAILED", "GIT_UNAVAILABLE"})) {
    return detailOr(detail, "Could not prepare the project folder on " + m + ".");
  }
  if (oneOf(code, {"CWD_NOT_FOUND", "INVALID_CWD"})) {
    return "The project folder is unavailable on " + m + ". Choose another folder and try again.";
  }
  if (code == "TMUX_UNAVAILABLE") {
    return "Corvane needs tmux to start corvanes on " + m + ". Install tmux there, then try again.";
  }
  if (code == "PTY_HOST_UNAVAILABLE") {
    return "Corvane could not open a terminal on " + m + ". Run corvane start on that computer, then try again.";
  }
  if (code == "ENGINE_LAUNCH_REFUSED") {
    return detailOr(detail, "This engine cannot start on " + m + ". Nothing was started.");
  }
  if (code == "CODEX_CLI_TOO_OLD") {
    return detailOr(detail, "The installed Codex CLI on " + m +
                                " is too old for Auto approvals. Update Codex, or choose Ask permissions.");
  }
  if (oneOf(code, {"UNSUPPORTED_ON_REMOTE", "UNSUPPORTED"})) {
    return "Update the corvane CLI on this machine to start a corvane";
  }
  if (code == "INVALID_WYL") {
    return "This corvane is not installed on " + m + ". " + detailOr(detail, "Install it there, then try again.");
  }
  if (code == "PROMPT_UNSUPPORTED") return "This engine cannot be opened with a first message on " + m + ".";
  if (code == "PROMPT_TOO_LONG") return "This first task is too long for " + m + ". Shorten it and try again.";
  if (code == "AGENT_UNSUPPORTED") return "This engine cannot be opened as a named agent on " + m + ".";
  if (code == "INVALID_AGENT") return "This engine cannot be opened as that named agent on " + m + ".";
  if (code == "INVALID_PERMISSION_MODE") return "This engine has no such permission mode on " + m + ".";
  if (oneOf(code, {"SESSION_OPEN_ELSEWHERE", "SESSION_IN_CORVANE", "SESSION_NOT_FOUND", "SESSION_FOLDER_GONE",
                   "SESSION_OPEN_IN_TERMINAL", "SESSION_BUSY_IN_TERMINAL", "SESSION_STOP_FAILED",
                   "INVALID_SESSION"})) {
    return detailOr(detail, "Could not open that conversation on " + m + ".");
  }
  if (code == "INVALID_ENGINE") return "Update the corvane CLI on " + m + " to open this kind of pane.";
  if (code == "GUEST_NOT_ALLOWED") return "You can only start Claude Code or Codex on " + m + ".";
  if (oneOf(code, {"GUEST_UNSUPPORTED", "GUEST_HELPER_REQUIRED", "GUEST_UNAVAILABLE", "GUEST_ENGINE_UNSUPPORTED",
                   "GUEST_INVALID", "GUEST_HELPER_MISSING", "GUEST_HELPER_NOT_AUTHORIZED", "GUEST_RELAY_FAILED"})) {
    return detailOr(detail, "Could not start a corvane on " + m + ".");
  }
  return "Could not start corvane: " + detailOr(detail, code);
}

std::string projectExistsMessage(const std::string& folder, const std::string& m) {
  std::string last;
  std::string segment;
  for (char c : folder + "/") {
    if (c == '/' || c == '\\') {
      if (!segment.empty()) last = segment;
      segment.clear();
    } else {
      segment += c;
    }
  }
  if (last.empty()) last = folder;
  return "“" + last + "” already exists on " + m + ". Choose another name, or use the existing folder.";
}

bool absoluteFolder(const std::string& f) {
  if (!f.empty() && f[0] == '/') return true;
  if (f.size() >= 3 && std::isalpha(static_cast<unsigned char>(f[0])) && f[1] == ':' && (f[2] == '/' || f[2] == '\\')) {
    return true;
  }
  return f.size() >= 2 && f[0] == '\\' && f[1] == '\\';
}

}  // namespace corvane
