// The one object through which the application calls the service's HTTP
// API. Local mode (desktop): the local daemon's endpoint, no token. Direct
// mode (viewer device): the configured API base address with bearer
// authentication and the environment header.
//
//   ApiClient api(nullptr, config, LocalDaemonTransport::detect(kLocalServiceUrl, env));
//   HttpResponse reply = co_await api.postJson("/api/x", body);
//   boost::json::value data = unwrapApiResponse(reply);   // or ApiException
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <boost/json.hpp>

#include "app/auth/direct_auth.h"
#include "app/http/http_client.h"
#include "app/settings/config_store.h"
#include "app/ws/local_daemon_transport.h"

namespace corvane {

// A reply that is not a success envelope.
class ApiException : public std::runtime_error {
 public:
  ApiException(const std::string& message, std::optional<int> statusCode)
      : std::runtime_error(message), statusCode_(statusCode) {}
  std::string message() const { return what(); }
  std::optional<int> statusCode() const { return statusCode_; }

 private:
  std::optional<int> statusCode_;
};

inline constexpr char kAdapterLocalHeader[] = "x-adapter-local";

class ApiClient {
 public:
  // Empty `directAuth` means local mode; `localTransport` may be empty.
  // `standardTransport` carries plain requests (a TCP transport by default).
  ApiClient(std::shared_ptr<DirectAuth> directAuth, AppConfig config,
            std::shared_ptr<LocalDaemonTransport> localTransport,
            std::shared_ptr<HttpTransport> standardTransport = nullptr);
  ~ApiClient();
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
  Future<HttpResponse> postJson(std::string path, boost::json::object body);
  // Defaults only; never x-adapter-local.
  Future<HttpResponse> superTabCall(std::string method, std::string path,
                                    std::optional<boost::json::value> body = std::nullopt);

 private:
  std::shared_ptr<DirectAuth> directAuth_;
  AppConfig config_;
  std::shared_ptr<LocalDaemonTransport> localTransport_;
  std::shared_ptr<HttpTransport> standardTransport_;
  std::shared_ptr<HttpClient> http_;
};

// The envelope's `data` when `success` is exactly true (whatever the
// status); otherwise throws ApiException with `error.message` or
// "Request failed (<status>)". Only JSON content types count as envelopes.
boost::json::value unwrapApiResponse(const HttpResponse& response);

// One lower-case user text for a failed API call.
std::string describeApiError(std::exception_ptr error);
// True for 502/503/504 ApiExceptions and for connection errors and time-outs.
bool isTransientApiError(std::exception_ptr error);

}  // namespace corvane
