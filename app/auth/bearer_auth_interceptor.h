// The last interceptor of the API client on a viewer device: puts the
// access token and the environment header on every request and, when the
// service answers 401, refreshes the token once and repeats the request.
//
//   client->addInterceptor(std::make_shared<BearerAuthInterceptor>(auth, *client, config.ombrixEnv));
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "app/auth/direct_auth.h"
#include "app/http/http_client.h"
#include "app/platform/failure.h"

namespace corvane {

// The account's sign-in changed while a request was in flight.
class SignInChanged : public Failure {
 public:
  SignInChanged() : Failure("The sign-in changed. Try again.") {}
};

inline constexpr char kBearerSignInExtra[] = "bearer.signIn";
inline constexpr char kBearerTokenExtra[] = "bearer.token";
inline constexpr char kBearerRetriedExtra[] = "bearer.retried";

class BearerAuthInterceptor final : public HttpInterceptor {
 public:
  // `retryClient` is the client this interceptor sits in. It is held
  // weakly: a repeat after the client and its calls are gone fails.
  BearerAuthInterceptor(std::shared_ptr<DirectAuth> auth, const HttpClient& retryClient, std::string environment)
      : auth_(std::move(auth)), retryClient_(retryClient.handle()), environment_(std::move(environment)) {}

  // Fails with HttpFailure (kind unknown, no reply) when no token comes.
  Future<void> onRequestAsync(HttpRequest& request) override;
  // Repeats a 401 once after a forced refresh. Fails with HttpFailure
  // wrapping SignInChanged when the sign-in moved; with kind badResponse
  // and the first 401 reply when the user must sign in again; otherwise
  // with kind connectionError.
  Future<HttpResponse> onResponseAsync(const HttpRequest& request, HttpResponse response) override;

 private:
  bool signInMoved(const HttpRequest& request) const;

  std::shared_ptr<DirectAuth> auth_;
  HttpClient::Handle retryClient_;
  std::string environment_;
};

}  // namespace corvane
