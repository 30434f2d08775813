// One Swarm call: a method, a path under /api/super-tabs (with an optional
// query) and an optional JSON body, answered with the answer's data or a
// SuperTabFailure. Two roads carry it: the service directly (viewer
// device) and the local daemon's `super_tabs` request (desktop); both
// allow only GET and POST on the Swarm route whitelist, checked before
// anything is sent.
//
//   SuperTabCall call = superTabBackendTransport([&] { return &api; });
//   boost::json::value data = co_await call("GET", "/api/super-tabs/" + superTabPathSegment(id) + "/parts", {});
#pragma once

#include <boost/json.hpp>

#include <functional>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/http/http_client.h"
#include "app/platform/failure.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

class ApiClient;

// The failure of every Swarm call. `message` is shown to the user as it is.
class SuperTabFailure : public Failure {
 public:
  SuperTabFailure(std::string code, std::string message, int status = 0, bool permanent = false)
      : Failure(message), code_(std::move(code)), message_(std::move(message)), status_(status), permanent_(permanent) {}
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }
  int status() const { return status_; }
  bool permanent() const { return permanent_; }
  // "<code> (status <status>)", the form log lines use.
  std::string logText() const { return code_ + " (status " + std::to_string(status_) + ")"; }
  std::string userText() const override { return message_; }

 private:
  std::string code_;
  std::string message_;
  int status_;
  bool permanent_;
};

// The Swarm failure `error` holds, copied into `holder`; null for any
// other failure.
const SuperTabFailure* superTabFailureIn(std::exception_ptr error, std::optional<SuperTabFailure>& holder);

using SuperTabCall = std::function<Future<boost::json::value>(std::string method, std::string path,
                                                               std::optional<boost::json::object> body)>;

// GET or POST on a path (query included) the whitelist allows.
bool superTabRouteAllowed(std::string_view method, std::string_view path);

// The answer's data, or the failure it stands for.
boost::json::value superTabAnswer(const HttpResponse& response);

// The service's raw answer to one request (status 200..599 is an answer).
using SuperTabHttpCall =
    std::function<Future<HttpResponse>(std::string method, std::string path, std::optional<boost::json::value> body)>;

// The direct road over any raw call; maps the HTTP client's failures.
SuperTabCall superTabHttpTransport(SuperTabHttpCall send);
// The direct road over the API client `apiClientOf` gives at each call.
SuperTabCall superTabBackendTransport(std::function<ApiClient*()> apiClientOf);

// A daemon request (type, payload, time-out) answering the reply payload.
using SuperTabDaemonRequest =
    std::function<Future<boost::json::object>(std::string type, boost::json::object payload, Duration timeout)>;
// The desktop road: `super_tabs` {action "backend", method, path, body?}
// with a 30 s time-out; the reply's `value` is the data. A time-out stays
// the daemon's own failure.
SuperTabCall superTabDaemonTransport(SuperTabDaemonRequest request);
inline constexpr Duration kSuperTabRequestTimeout = std::chrono::seconds(30);

// A machine's refusal of a `super_tabs` request: its code and status, the
// detail as the message ("Could not reach this Swarm." without one).
SuperTabFailure superTabRefusal(std::string code, const std::optional<std::string>& detail, int status);
// The refusal an answer stands for: its `error` is set (any value, as text).
std::optional<SuperTabFailure> superTabRefusalIn(const boost::json::object& answer);
// A refusal's `status`: a number truncated to an integer, else 0.
int superTabStatusOf(const boost::json::value& status);

}  // namespace corvane
