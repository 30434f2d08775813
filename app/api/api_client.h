// The call core through which the application calls the service's HTTP
// API. Local mode (desktop): the local daemon's endpoint, no token. Direct
// mode (viewer device): the configured API base address with bearer
// authentication and the environment header.
//
//   ApiClient api(nullptr, config, LocalDaemonTransport::detect(kLocalServiceUrl, env));
//   HttpResponse reply = co_await api.postJson("/api/x", body);
//   boost::json::value data = unwrapApiResponse(reply);   // or ApiException
//   ApiMachines machines(api);                             // a family of operations
//   MachineInventory inventory = co_await machines.machines();
//
// The operations live in families, one per feature, each a class over the
// core that sends through call() and reads its replies (api_machines.h,
// api_devices.h, api_documents.h); a feature adds its own family beside
// them. Ids go into paths as one percent-encoded segment. UI loop only. The
// client may be destroyed while its calls are in flight (a configuration
// change replaces it together with its families): raw calls still finish.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include <boost/json.hpp>

#include "app/api/form_data.h"
#include "app/auth/direct_auth.h"
#include "app/http/http_client.h"
#include "app/platform/failure.h"
#include "app/settings/config_store.h"
#include "app/ws/local_daemon_transport.h"
#include "ui/foundation/clock.h"

namespace corvane {

// A reply that is not a success envelope.
class ApiException : public Failure {
 public:
  ApiException(const std::string& message, std::optional<int> statusCode)
      : Failure(message), statusCode_(statusCode) {}
  std::string message() const { return what(); }
  std::optional<int> statusCode() const { return statusCode_; }
  // 502, 503 and 504: the service or a gateway in front of it is busy.
  bool transient() const override;

 private:
  std::optional<int> statusCode_;
};

// A success envelope whose data has the wrong shape for the operation.
class ApiTypeError : public Failure {
 public:
  using Failure::Failure;
};

inline constexpr char kAdapterLocalHeader[] = "x-adapter-local";

struct PostFormOptions {
  std::shared_ptr<HttpCancelToken> cancelToken;
  std::function<void(int64_t sent, int64_t total)> onSendProgress;
};

// How one operation's request differs from the client's defaults.
struct ApiCallOptions {
  bool local = false;  // x-adapter-local
  std::optional<Duration> receiveTimeout = std::nullopt;
  std::optional<Duration> sendTimeout = std::nullopt;
  std::shared_ptr<HttpCancelToken> cancelToken = nullptr;
  std::optional<std::set<int>> routineStatuses = std::nullopt;  // logged as routine
};

class ApiClient {
 public:
  // Empty `directAuth` means local mode; `localTransport` may be empty.
  // `standardTransport` carries plain requests (a TCP transport by default).
  // `clock` must outlive the client.
  ApiClient(std::shared_ptr<DirectAuth> directAuth, AppConfig config,
            std::shared_ptr<LocalDaemonTransport> localTransport,
            std::shared_ptr<HttpTransport> standardTransport = nullptr,
            const Clock& clock = SystemClock::instance());
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  bool localMode() const { return !directAuth_; }
  // Local mode with a transport whose private-pipe route cannot be used.
  bool phoneSignInUnavailable() const;
  // The shared HTTP client, built on first use: every status 200..599 is a
  // reply, 15 s to connect, 30 s to receive.
  HttpClient& http();
  // `path` relative to the base address.
  std::string urlFor(const std::string& path) const;

  // Raw replies, not unwrapped. 120 s to receive; x-adapter-local in local
  // mode only.
  Future<HttpResponse> postJson(std::string path, boost::json::object body,
                                std::shared_ptr<HttpCancelToken> cancelToken = nullptr);
  Future<HttpResponse> postForm(std::string path, const FormData& form, PostFormOptions options = {});
  // Defaults only; never x-adapter-local.
  Future<HttpResponse> superTabCall(std::string method, std::string path,
                                    std::optional<boost::json::value> body = std::nullopt);

  // What the families send through: one request to `path`, with a JSON
  // body when given, differing from the defaults as `options` say.
  Future<HttpResponse> call(std::string method, std::string path, std::optional<boost::json::value> body,
                            ApiCallOptions options = {});
  Future<HttpResponse> get(std::string path, ApiCallOptions options = {});
  // The clock the families time their back-offs by.
  const Clock& clock() const { return clock_; }

 private:
  std::shared_ptr<DirectAuth> directAuth_;
  AppConfig config_;
  std::shared_ptr<LocalDaemonTransport> localTransport_;
  std::shared_ptr<HttpTransport> standardTransport_;
  const Clock& clock_;
  std::shared_ptr<HttpClient> http_;
};

// The reply body as JSON when the reply declares a JSON content type.
std::optional<boost::json::value> replyJson(const HttpResponse& response);

// One path segment: everything but letters, digits and "-._~" is
// percent-encoded (also in query values).
std::string encodePathSegment(const std::string& text);

// A failure after which the user must sign in again: a DirectAuthException
// or AccessTokenFailure with its flag set, an HttpFailure with a 401 reply,
// or an ApiException with status 401.
bool needsSignInAgain(std::exception_ptr error);

// The envelope's `data` when `success` is exactly true (whatever the
// status); otherwise throws ApiException with `error.message` or
// "Request failed (<status>)". Only JSON content types count as envelopes.
boost::json::value unwrapApiResponse(const HttpResponse& response);

// One lower-case user text for a failed API call: the failure's userText().
std::string describeApiError(std::exception_ptr error);
// The failure's transient(): 502/503/504 ApiExceptions, connection errors
// and time-outs.
bool isTransientApiError(std::exception_ptr error);

}  // namespace corvane
