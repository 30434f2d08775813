#include "app/state/product_usage_senders.h"

#include "app/measurement/product_measurement.h"

namespace corvane {

namespace json = boost::json;

namespace {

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

// The reply's data for a 200 with `success` true, else the failure of the
// answer.
json::object dataOrFailure(const HttpResponse& response, bool emptyWithoutData) {
  std::optional<json::object> body = bodyObject(response);
  if (response.status == 200 && body) {
    const json::value* success = body->if_contains("success");
    const json::value* data = body->if_contains("data");
    const bool ok = success && success->is_bool() && success->as_bool();
    if (ok && data && data->is_object()) return data->as_object();
    if (ok && emptyWithoutData && !data) return {};
  }
  std::optional<std::string> code;
  if (body) {
    if (const json::value* error = body->if_contains("error"); error && error->is_object()) {
      if (const json::value* c = error->as_object().if_contains("code"); c && c->is_string())
        code = std::string(c->as_string());
    }
  }
  std::optional<Duration> retryAfter;
  if (auto header = response.header("retry-after")) retryAfter = retryAfterOf(*header);
  throw ProductReportFailure::http(response.status, code, retryAfter);
}

Future<json::object> postReport(ApiClient& api, std::string path, json::object report, bool local,
                                std::function<void(int)> vocabulary, bool emptyWithoutData) {
  HttpResponse response;
  try {
    auto posting = api.call("POST", std::move(path), json::value(std::move(report)),
                            {.local = local, .receiveTimeout = std::chrono::seconds(5)});
    response = co_await posting;
  } catch (const HttpFailure& failure) {
    throw transportFailure(failure);
  }
  if (vocabulary) vocabulary(usageVocabularyOf(response));
  co_return dataOrFailure(response, emptyWithoutData);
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

Future<json::object> productUsageReport(ApiClient& api, json::object report, std::function<void(int)> vocabulary) {
  return postReport(api, "/api/product-usage/report", std::move(report), true, std::move(vocabulary), false);
}

Future<json::object> sendSetupMeasurement(ApiClient& setupApi, json::object report) {
  return postReport(setupApi, "/api/product-usage/setup", std::move(report), false, nullptr, true);
}

}  // namespace corvane
