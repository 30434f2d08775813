// How product measurement reports reach the service: "ui" reports through
// the application's API client as the signed-in account, "setup" reports on
// a fresh HTTP client to the configured API address, without an account.
// Both answer the reply's `data` map; failures the measurement settles are
// ProductReportFailure.
//
//   ApiProductUsage usage(api);
//   auto data = co_await usage.productUsageReport(report, [&](int v) { m.setVocabularyLevel(v); });
//   auto answer = co_await sendDesktopSetupMeasurement(config.apiBaseUrl, report);
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/api/api_client.h"
#include "app/http/http_client.h"
#include "ui/foundation/future.h"

namespace corvane {

// The `x-corvane-usage-vocabulary` header read as a level: its integer when
// above 1, else 1 (also when missing or not a number).
int usageVocabularyOf(const HttpResponse& response);
// The `retry-after` header's delay: one to nine digits as seconds; none for
// anything else, a date included.
std::optional<Duration> retryAfterOf(const HttpResponse& response);

class ApiProductUsage {
 public:
  explicit ApiProductUsage(ApiClient& client) : client_(client) {}

  // Posts one "ui" report to /api/product-usage/report (x-adapter-local,
  // 5 s to send and to receive); `vocabulary` hears the level of every
  // answer, whatever its status.
  Future<boost::json::object> productUsageReport(boost::json::object report,
                                                 std::function<void(int level)> vocabulary);

 private:
  ApiClient& client_;
};

// Posts one "setup" report to /api/product-usage/setup on `baseUrl`, on a
// client of its own (5 s to connect, send and receive; closed afterwards);
// a status outside 200..299 fails with HttpFailure. An answer without a
// `data` map gives an empty map. `transport`: plain TCP when null.
Future<boost::json::object> sendSetupMeasurement(std::string baseUrl, boost::json::object report,
                                                 std::shared_ptr<HttpTransport> transport = nullptr);
// The desktop's setup sender: the same, with a failure of the HTTP client
// turned into ProductReportFailure of its answer's status and error code.
Future<boost::json::object> sendDesktopSetupMeasurement(std::string baseUrl, boost::json::object report,
                                                        std::shared_ptr<HttpTransport> transport = nullptr);

}  // namespace corvane
