#include "app/auth/bearer_auth_interceptor.h"

#include <strings.h>

#include <algorithm>

#include "app/http/url.h"
#include "app/platform/failure.h"

namespace corvane {

namespace {

void setHeader(HttpHeaders& headers, const std::string& name, std::string value) {
  std::erase_if(headers, [&](const auto& h) { return strcasecmp(h.first.c_str(), name.c_str()) == 0; });
  headers.emplace_back(name, std::move(value));
}

template <class T>
std::optional<T> extra(const HttpRequest& request, const char* key) {
  auto it = request.extras.find(key);
  if (it == request.extras.end()) return std::nullopt;
  if (const T* v = std::any_cast<T>(&it->second)) return *v;
  return std::nullopt;
}

// A token may travel in the clear only to this computer.
bool mayCarryToken(const std::string& url) {
  try {
    Url u = Url::parse(url);
    return u.secure() || u.host == "127.0.0.1" || u.host == "::1";
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool BearerAuthInterceptor::signInMoved(const HttpRequest& request) const {
  return extra<int64_t>(request, kBearerSignInExtra) != auth_->signInGeneration();
}

Future<void> BearerAuthInterceptor::onRequestAsync(HttpRequest& request) {
  request.extras[kBearerSignInExtra] = auth_->signInGeneration();
  if (!mayCarryToken(request.url)) {
    throw HttpFailure(HttpFailureKind::unknown, "refusing to send the sign-in token without https", request);
  }
  std::string token;
  std::exception_ptr failure;
  try {
    auto pending = auth_->accessToken();
    token = co_await pending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw HttpFailure(HttpFailureKind::unknown, describeException(failure), request, std::nullopt, failure);
  setHeader(request.headers, "authorization", "Bearer " + token);
  setHeader(request.headers, "x-ombrix-env", environment_);
  request.extras[kBearerTokenExtra] = token;
}

Future<HttpResponse> BearerAuthInterceptor::onResponseAsync(const HttpRequest& request, HttpResponse response) {
  if (response.status != 401 || extra<bool>(request, kBearerRetriedExtra).value_or(false)) co_return response;
  auto signInChanged = [&] {
    auto cause = std::make_exception_ptr(SignInChanged());
    return HttpFailure(HttpFailureKind::unknown, SignInChanged().what(), request, std::nullopt, cause);
  };
  if (signInMoved(request)) throw signInChanged();
  std::exception_ptr failure;
  HttpResponse repeated;
  try {
    auto refreshed = auth_->accessToken({.force = true, .failedToken = extra<std::string>(request, kBearerTokenExtra)});
    co_await refreshed;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure && signInMoved(request)) throw signInChanged();
  if (!failure) {
    HttpRequest again = request;
    again.extras[kBearerRetriedExtra] = true;
    try {
      auto sent = retryClient_.send(std::move(again));
      repeated = co_await sent;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (!failure) co_return repeated;
  bool mustSignIn = false;
  try {
    std::rethrow_exception(failure);
  } catch (const DirectAuthException& e) {
    mustSignIn = e.signInRequired();
  } catch (...) {
  }
  if (mustSignIn) throw HttpFailure(HttpFailureKind::badResponse, describeException(failure), request, response, failure);
  throw HttpFailure(HttpFailureKind::connectionError, describeException(failure), request, std::nullopt, failure);
}

}  // namespace corvane
