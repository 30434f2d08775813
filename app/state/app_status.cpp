#include "app/state/app_status.h"

#include <cctype>

namespace corvane {

namespace {

const char* const kReasonNames[kSignInEndReasonCount] = {
    "cancelled", "timeout",       "expired",     "denied",         "cliUnavailable", "cliTooOld",
    "noResult",  "callbackError", "exchangeFailed", "backendError", "authError",      "daemonBusy",
    "daemonDidNotStop", "ticketInvalid", "unavailable", "other"};
const char* const kReasonKeys[kSignInEndReasonCount] = {
    "cancelled",  "timeout",        "expired",         "denied",        "cli_unavailable", "cli_too_old",
    "no_result",  "callback_error", "exchange_failed", "backend_error", "auth_error",      "daemon_busy",
    "daemon_did_not_stop", "ticket_invalid", "unavailable", "other"};

}  // namespace

std::string toString(AppStatus s) {
  static const char* const names[] = {"bootstrapping", "checkingEnvironment", "preparingEnvironment",
                                      "unauthenticated", "authenticated"};
  return std::string("AppStatus.") + names[static_cast<int>(s)];
}

std::string toString(SignInEndReason r) {
  return std::string("SignInEndReason.") + kReasonNames[static_cast<int>(r)];
}

std::string toString(ApprovalSignIn a) {
  return a == ApprovalSignIn::phone ? "ApprovalSignIn.phone" : "ApprovalSignIn.code";
}

std::string toString(ProductOutcome o) {
  static const char* const names[] = {"ok", "failed", "cancelled", "unknown"};
  return std::string("ProductOutcome.") + names[static_cast<int>(o)];
}

const char* keyOf(SignInEndReason r) { return kReasonKeys[static_cast<int>(r)]; }

SignInEndReason signInEndReasonForCode(const std::string& code) {
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int i = 0; i < kSignInEndReasonCount; ++i) {
    if (lower == kReasonKeys[i]) return static_cast<SignInEndReason>(i);
  }
  return SignInEndReason::other;
}

}  // namespace corvane
