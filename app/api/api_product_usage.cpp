#include "app/api/api_product_usage.h"

#include "app/api/http_log.h"
#include "app/http/tcp_http_transport.h"
#include "app/http/url.h"
#include "app/measurement/product_measurement.h"

namespace corvane {

namespace json = boost::json;

namespace {

constexpr Duration kReportTimeout = std::chrono::seconds(5);

// A failure of the HTTP client itself: never drops the report; backs off
// unless its cause is unknown.
ProductReportFailure transportFailure(const HttpFailure& failure) {
  switch (failure.kind()) {
    case HttpFailureKind::connectTimeout:
    case HttpFailureKind::sendTimeout:
    case HttpFailureKind::receiveTimeout:
      return ProductReportFailure("report_failure_timeout", false, true);
    case HttpFailureKind::connectionError:
      return ProductReportFailure("report_failure_unreachable", false, true);
    default:
      return ProductReportFailure("report_failure_other", false, false);
  }
}

std::optional<json::object> bodyObject(const HttpResponse& response) {
  std::optional<json::value> body = replyJson(response);
  if (!body || !body->is_object()) return std::nullopt;
  return body->as_object();
}

// The body's `error`.`code` when the body is a map whose error is a map.
std::optional<std::string> errorCodeOf(const HttpResponse& response) {
  std::optional<json::object> body = bodyObject(response);
  if (!body) return std::nullopt;
  const json::value* error = body->if_contains("error");
  if (!error || !error->is_object()) return std::nullopt;
  const json::value* code = error->as_object().if_contains("code");
  if (!code || !code->is_string()) return std::nullopt;
  return std::string(code->as_string());
}

}  // namespace

int usageVocabularyOf(const HttpResponse& response) {
  const std::optional<std::string> value = response.header("x-corvane-usage-vocabulary");
  if (!value) return 1;
  try {
    size_t used = 0;
    const int level = std::stoi(*value, &used);
    if (used != value->size()) return 1;
    return level > 1 ? level : 1;
  } catch (const std::exception&) {
    return 1;
  }
}

std::optional<Duration> retryAfterOf(const HttpResponse& response) {
  std::optional<std::string> value = response.header("retry-after");
  if (!value) return std::nullopt;
  return retryAfterOf(*value);
}

Future<json::object> ApiProductUsage::productUsageReport(json::object report, std::function<void(int)> vocabulary) {
  HttpResponse response;
  try {
    auto posting = client_.call("POST", "/api/product-usage/report", json::value(std::move(report)),
                                {.local = true, .receiveTimeout = kReportTimeout, .sendTimeout = kReportTimeout});
    response = co_await posting;
  } catch (const HttpFailure& failure) {
    throw transportFailure(failure);
  }
  if (vocabulary) vocabulary(usageVocabularyOf(response));
  if (response.status == 200) {
    if (std::optional<json::object> body = bodyObject(response)) {
      const json::value* success = body->if_contains("success");
      const json::value* data = body->if_contains("data");
      if (success && success->is_bool() && success->as_bool() && data && data->is_object()) co_return data->as_object();
    }
  }
  throw ProductReportFailure::http(response.status, errorCodeOf(response), retryAfterOf(response));
}

Future<json::object> sendSetupMeasurement(std::string baseUrl, json::object report,
                                          std::shared_ptr<HttpTransport> transport) {
  Url::parse(baseUrl);  // a bad address fails here
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
  HttpClient client(transport ? std::move(transport) : std::make_shared<TcpHttpTransport>(),
                    HttpClientOptions{.connectTimeout = kReportTimeout,
                                      .sendTimeout = kReportTimeout,
                                      .receiveTimeout = kReportTimeout,
                                      .minStatus = 200,
                                      .maxStatus = 299});
  attachHttpLog(client);
  HttpRequest request;
  request.method = "POST";
  request.url = baseUrl + "/api/product-usage/setup";
  request.headers.emplace_back("content-type", "application/json");
  request.body = json::serialize(report);
  HttpResponse response;
  try {
    auto posting = client.send(std::move(request));
    response = co_await posting;
  } catch (...) {
    client.close(true);
    throw;
  }
  client.close(true);
  std::optional<json::object> body = bodyObject(response);
  if (body) {
    if (const json::value* data = body->if_contains("data"); data && data->is_object()) co_return data->as_object();
  }
  co_return json::object();
}

Future<json::object> sendDesktopSetupMeasurement(std::string baseUrl, json::object report,
                                                 std::shared_ptr<HttpTransport> transport) {
  try {
    auto sending = sendSetupMeasurement(std::move(baseUrl), std::move(report), std::move(transport));
    co_return co_await sending;
  } catch (const HttpFailure& failure) {
    std::optional<int> status;
    std::optional<std::string> code;
    if (failure.response()) {
      status = failure.response()->status;
      code = errorCodeOf(*failure.response());
    }
    throw ProductReportFailure::http(status, code);
  }
}

}  // namespace corvane
