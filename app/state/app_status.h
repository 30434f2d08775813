// The enums of the application state and their text forms
// ("AppStatus.bootstrapping").
//
//   if (app.status() == AppStatus::authenticated) showWorkspace();
//   appLog().debug("state", toString(app.status()));
#pragma once

#include <string>

#include "app/measurement/product_flow.h"

namespace corvane {

// What the root view shows; declaration order matters (compared by position).
enum class AppStatus { bootstrapping, checkingEnvironment, preparingEnvironment, unauthenticated, authenticated };

// Why a sign-in attempt ended without success, in declaration order.
enum class SignInEndReason {
  cancelled,
  timeout,
  expired,
  denied,
  cliUnavailable,
  cliTooOld,
  noResult,
  callbackError,
  exchangeFailed,
  backendError,
  authError,
  daemonBusy,
  daemonDidNotStop,
  ticketInvalid,
  unavailable,
  other,
};
inline constexpr int kSignInEndReasonCount = 16;

enum class ApprovalSignIn { phone, code };

std::string toString(AppStatus s);
std::string toString(SignInEndReason r);
std::string toString(ApprovalSignIn a);
std::string toString(ProductOutcome o);
// The counter key of a reason ("cli_unavailable").
const char* keyOf(SignInEndReason r);
// The first reason whose key equals `code` in lower case; `other` when none.
SignInEndReason signInEndReasonForCode(const std::string& code);

}  // namespace corvane
