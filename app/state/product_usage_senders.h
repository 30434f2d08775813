// How product measurement reports reach the service: "ui" reports through
// the application's API client as the signed-in account, "setup" reports
// through a client of their own without an account. Both answer the
// reply's `data` map and fail with ProductReportFailure.
//
//   auto data = co_await productUsageReport(api, report, [&](int v) { m.setVocabularyLevel(v); });
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <optional>
#include <string>

#include "app/api/api_client.h"
#include "app/http/http_client.h"
#include "ui/foundation/future.h"

namespace corvane {

// The `x-corvane-usage-vocabulary` header as a level: its integer when
// above 1, else 1.
int usageVocabularyOf(const HttpResponse& response);

// Posts one "ui" report to /api/product-usage/report (local, 5 s to
// receive); `vocabulary` hears the level of every answer.
Future<boost::json::object> productUsageReport(ApiClient& api, boost::json::object report,
                                               std::function<void(int level)> vocabulary);

// Posts one "setup" report to /api/product-usage/setup; an answer without a
// `data` map gives an empty map.
Future<boost::json::object> sendSetupMeasurement(ApiClient& setupApi, boost::json::object report);

}  // namespace corvane
