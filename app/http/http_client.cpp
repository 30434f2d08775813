#include "app/http/http_client.h"

#include <strings.h>

namespace corvane {

namespace {
std::optional<std::string> findHeader(const HttpHeaders& headers, const std::string& name) {
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::string> HttpRequest::header(const std::string& name) const { return findHeader(headers, name); }
std::optional<std::string> HttpResponse::header(const std::string& name) const { return findHeader(headers, name); }

const char* httpFailureKindName(HttpFailureKind kind) {
  switch (kind) {
    case HttpFailureKind::connectTimeout: return "connectionTimeout";
    case HttpFailureKind::sendTimeout: return "sendTimeout";
    case HttpFailureKind::receiveTimeout: return "receiveTimeout";
    case HttpFailureKind::badResponse: return "badResponse";
    case HttpFailureKind::connectionError: return "connectionError";
    case HttpFailureKind::badCertificate: return "badCertificate";
    case HttpFailureKind::cancelled: return "cancel";
    case HttpFailureKind::unknown: return "unknown";
  }
  return "unknown";
}

Future<HttpResponse> HttpClient::send(HttpRequest request) {
  if (!request.connectTimeout) request.connectTimeout = options_.connectTimeout;
  if (!request.sendTimeout) request.sendTimeout = options_.sendTimeout;
  if (!request.receiveTimeout) request.receiveTimeout = options_.receiveTimeout;
  auto interceptors = interceptors_;
  for (auto& i : interceptors) {
    auto step = i->onRequestAsync(request);
    co_await step;
  }
  std::exception_ptr failure;
  HttpResponse response;
  try {
    response = co_await transport_->fetch(request);
  } catch (const HttpFailure&) {
    failure = std::current_exception();
  } catch (const std::exception& e) {
    failure = std::make_exception_ptr(
        HttpFailure(HttpFailureKind::unknown, e.what(), request, std::nullopt, std::current_exception()));
  }
  if (!failure && (response.status < options_.minStatus || response.status > options_.maxStatus)) {
    failure = std::make_exception_ptr(HttpFailure(HttpFailureKind::badResponse,
                                                  "status " + std::to_string(response.status), request, response));
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const HttpFailure& f) {
      for (auto& i : interceptors) i->onFailure(request, f);
    }
    std::rethrow_exception(failure);
  }
  for (auto& i : interceptors) {
    auto step = i->onResponseAsync(request, std::move(response));
    response = co_await step;
  }
  co_return response;
}

}  // namespace corvane
