// One line per HTTP exchange on the application log, channel "api":
// method, redacted address, status or " → failed", and the time taken.
//
//   attachHttpLog(client);
//   request.extras[kLogRoutineStatusesExtra] = std::set<int>{409};  // a debug line for 409
#pragma once

#include "app/http/http_client.h"

namespace corvane {

inline constexpr char kLogStartedAtExtra[] = "corvaneLogStartedAt";
// A std::set<int> of statuses the caller expects; they log at debug level.
inline constexpr char kLogRoutineStatusesExtra[] = "corvaneLogRoutineStatuses";

// Appends the log interceptor to `client` and gives the client back.
HttpClient& attachHttpLog(HttpClient& client);

}  // namespace corvane
