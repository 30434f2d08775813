// Readers shared by the API families' operation files (not for other callers):
// each takes a call in flight and reads its reply.
#pragma once

#include <optional>

#include <boost/json.hpp>

#include "app/http/http_client.h"

namespace corvane::api_internal {

// Unwraps and drops the data.
Future<void> readSuccess(Future<HttpResponse> pending);
// A copy of the unwrapped data object; ApiTypeError when it is not one.
Future<boost::json::object> readCopyOfData(Future<HttpResponse> pending);
// The data when it is an object, else none.
std::optional<boost::json::object> objectOrNone(const boost::json::value& data);

}  // namespace corvane::api_internal
