#include "app/api/api_client.h"

#include <strings.h>

#include "app/api/http_log.h"
#include "app/auth/bearer_auth_interceptor.h"
#include "app/http/tcp_http_transport.h"
#include "app/http/url.h"

namespace corvane {

namespace json = boost::json;

ApiClient::ApiClient(std::shared_ptr<DirectAuth> directAuth, AppConfig config,
                     std::shared_ptr<LocalDaemonTransport> localTransport,
                     std::shared_ptr<HttpTransport> standardTransport, const Clock& clock)
    : directAuth_(std::move(directAuth)),
      config_(std::move(config)),
      localTransport_(std::move(localTransport)),
      standardTransport_(std::move(standardTransport)),
      clock_(clock) {}

bool ApiClient::phoneSignInUnavailable() const {
  return localMode() && localTransport_ && localTransport_->trustedRoutesUnavailable();
}

std::string ApiClient::urlFor(const std::string& path) const {
  std::string base = localMode() ? std::string(kLocalServiceUrl) : config_.apiBaseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (path.empty() || path.front() != '/') return base + "/" + path;
  return base + path;
}

HttpClient& ApiClient::http() {
  if (http_) return *http_;
  std::shared_ptr<HttpTransport> transport =
      standardTransport_ ? standardTransport_ : std::make_shared<TcpHttpTransport>();
  if (localMode() && localTransport_) {
    transport = std::make_shared<LocalDaemonHttpAdapter>(localTransport_, kLocalServiceUrl, transport);
  }
  HttpClientOptions options{.connectTimeout = 15s, .sendTimeout = std::nullopt, .receiveTimeout = 30s,
                            .minStatus = 200, .maxStatus = 599};
  http_ = std::make_shared<HttpClient>(std::move(transport), options);
  attachHttpLog(*http_);
  if (!localMode()) {
    http_->addInterceptor(std::make_shared<BearerAuthInterceptor>(directAuth_, *http_, config_.ombrixEnv));
  }
  return *http_;
}

Future<HttpResponse> ApiClient::call(std::string method, std::string path, std::optional<json::value> body,
                                     ApiCallOptions options) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = urlFor(path);
  if (body) {
    request.headers.emplace_back("content-type", "application/json");
    request.body = json::serialize(*body);
  }
  if (options.local) request.headers.emplace_back(kAdapterLocalHeader, "1");
  request.receiveTimeout = options.receiveTimeout;
  request.sendTimeout = options.sendTimeout;
  request.cancelToken = std::move(options.cancelToken);
  if (options.routineStatuses) request.extras[kLogRoutineStatusesExtra] = *options.routineStatuses;
  return http().send(std::move(request));
}

Future<HttpResponse> ApiClient::get(std::string path, ApiCallOptions options) {
  return call("GET", std::move(path), std::nullopt, std::move(options));
}

Future<HttpResponse> ApiClient::postJson(std::string path, json::object body, std::shared_ptr<HttpCancelToken> cancelToken) {
  return call("POST", std::move(path), json::value(std::move(body)),
              {.local = localMode(), .receiveTimeout = 120s, .cancelToken = std::move(cancelToken)});
}

Future<HttpResponse> ApiClient::postForm(std::string path, const FormData& form, PostFormOptions options) {
  FormData::Encoded encoded = form.encode();
  HttpRequest request;
  request.method = "POST";
  request.url = urlFor(path);
  request.headers.emplace_back("content-type", encoded.contentType);
  if (localMode()) request.headers.emplace_back(kAdapterLocalHeader, "1");
  request.body = std::move(encoded.body);
  request.receiveTimeout = 120s;
  request.cancelToken = std::move(options.cancelToken);
  request.onSendProgress = std::move(options.onSendProgress);
  return http().send(std::move(request));
}

Future<HttpResponse> ApiClient::superTabCall(std::string method, std::string path, std::optional<json::value> body) {
  return call(std::move(method), std::move(path), std::move(body), {});
}

namespace {

bool declaresJson(const HttpResponse& response) {
  auto type = response.header("content-type");
  if (!type) return false;
  std::string t = *type;
  for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto media = t.substr(0, t.find(';'));
  return media.find("json") != std::string::npos;
}

std::string failedText(int status) { return "Request failed (" + std::to_string(status) + ")"; }

}  // namespace

std::optional<json::value> replyJson(const HttpResponse& response) {
  if (!declaresJson(response)) return std::nullopt;
  boost::system::error_code ec;
  json::value v = json::parse(response.body, ec);
  if (ec) return std::nullopt;
  return v;
}

std::string encodePathSegment(const std::string& text) {
  std::string out = percentEncode(text);
  // A bare "." or ".." would climb out of its place in the path.
  if (out == "." || out == "..") {
    std::string dots;
    for (size_t i = 0; i < out.size(); ++i) dots += "%2E";
    return dots;
  }
  return out;
}

bool needsSignInAgain(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.statusCode() == 401;
  } catch (const HttpFailure& f) {
    if (f.response() && f.response()->status == 401) return true;
    if (!f.cause()) return false;
    try {
      std::rethrow_exception(f.cause());
    } catch (const AccessTokenFailure& a) {
      return a.signInRequired();
    } catch (...) {
      return false;
    }
  } catch (const AccessTokenFailure& a) {
    return a.signInRequired();
  } catch (...) {
    return false;
  }
}

json::value unwrapApiResponse(const HttpResponse& response) {
  auto body = replyJson(response);
  const json::object* object = body ? body->if_object() : nullptr;
  if (object) {
    const json::value* success = object->if_contains("success");
    if (success && success->is_bool() && success->get_bool()) {
      const json::value* data = object->if_contains("data");
      return data ? *data : json::value();
    }
    const json::value* error = object->if_contains("error");
    if (error && error->is_object()) {
      const json::value* message = error->get_object().if_contains("message");
      if (message && message->is_string() && !message->get_string().empty()) {
        throw ApiException(std::string(message->get_string()), response.status);
      }
    }
  }
  throw ApiException(failedText(response.status), response.status);
}

bool ApiException::transient() const {
  auto s = statusCode_;
  return s == 502 || s == 503 || s == 504;
}

std::string describeApiError(std::exception_ptr error) { return userTextOf(error); }

bool isTransientApiError(std::exception_ptr error) { return isTransient(error); }

}  // namespace corvane
