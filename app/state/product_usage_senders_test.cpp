#include "app/state/product_usage_senders.h"

#include <gtest/gtest.h>

#include "app/measurement/product_measurement.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;

// Answers every request with one scripted response, or fails it.
class OneAnswer final : public HttpTransport {
 public:
  Future<HttpResponse> fetch(const HttpRequest& request) override {
    paths.push_back(request.url.substr(request.url.find('/', request.url.find("//") + 2)));
    local.push_back(false);
    for (const auto& [name, value] : request.headers) {
      if (name == "x-adapter-local") local.back() = value == "1";
    }
    if (failure) return Future<HttpResponse>::failedWith(std::make_exception_ptr(HttpFailure(*failure, "down", request)));
    return Future<HttpResponse>::ready(response);
  }
  HttpResponse response;
  std::optional<HttpFailureKind> failure;
  std::vector<std::string> paths;
  std::vector<bool> local;
};

HttpResponse scriptedAnswer(int status, std::string body, HttpHeaders extra = {}) {
  HttpHeaders headers{{"content-type", "application/json"}};
  for (auto& h : extra) headers.push_back(std::move(h));
  return HttpResponse{status, std::move(headers), std::move(body)};
}

TEST(ProductUsageReport, AnswersTheDataOrTheFailureTheMeasurementSettles) {
  struct Case {
    const char* name;
    HttpResponse response;
    std::optional<HttpFailureKind> failure;
    int vocabulary;  // 0: the callback is not called
    std::optional<std::string> data;
    const char* measure;
    bool drop;
    bool backOff;
    std::optional<Duration> retryAfter;
  } cases[] = {
      {"accepted, with a vocabulary", scriptedAnswer(200, R"({"success":true,"data":{"accepted":true}})",
                                             {{"x-corvane-usage-vocabulary", "3"}}),
       std::nullopt, 3, R"({"accepted":true})", "", false, false, std::nullopt},
      {"a vocabulary that is not a number", scriptedAnswer(200, R"({"success":true,"data":{}})",
                                                   {{"x-corvane-usage-vocabulary", "3x"}}),
       std::nullopt, 1, "{}", "", false, false, std::nullopt},
      {"a vocabulary below 1", scriptedAnswer(200, R"({"success":true,"data":{}})", {{"x-corvane-usage-vocabulary", "0"}}),
       std::nullopt, 1, "{}", "", false, false, std::nullopt},
      {"success without data", scriptedAnswer(200, R"({"success":true})"), std::nullopt, 1, std::nullopt,
       "report_failure_other", false, false, std::nullopt},
      {"rate limited, retry after 7 s", scriptedAnswer(429, R"({"success":false})", {{"retry-after", "7"}}), std::nullopt, 1,
       std::nullopt, "report_failure_rate_limited", false, true, std::chrono::seconds(7)},
      {"a bad report is dropped", scriptedAnswer(400, R"({"success":false,"error":{"code":"BAD"}})"), std::nullopt, 1,
       std::nullopt, "report_failure_invalid", true, false, std::nullopt},
      {"the backend timed out", scriptedAnswer(504, R"({"success":false,"error":{"code":"BACKEND_TIMEOUT"}})"), std::nullopt,
       1, std::nullopt, "report_failure_timeout", false, true, std::nullopt},
      {"no connection", {}, HttpFailureKind::connectionError, 0, std::nullopt, "report_failure_unreachable", false,
       true, std::nullopt},
      {"no answer in time", {}, HttpFailureKind::receiveTimeout, 0, std::nullopt, "report_failure_timeout", false,
       true, std::nullopt},
      {"a malformed answer", {}, HttpFailureKind::badResponse, 0, std::nullopt, "report_failure_other", false, false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    auto transport = std::make_shared<OneAnswer>();
    transport->response = c.response;
    transport->failure = c.failure;
    ApiClient api(nullptr, AppConfig{}, nullptr, transport, loop.clock());
    int vocabulary = 0;
    auto sent = productUsageReport(api, json::object{{"scope", "ui"}}, [&](int level) { vocabulary = level; });
    loop.runUntilIdle();
    ASSERT_TRUE(sent.isComplete());
    ASSERT_EQ(transport->paths, std::vector<std::string>{"/api/product-usage/report"});
    EXPECT_TRUE(transport->local.front());
    EXPECT_EQ(vocabulary, c.vocabulary);
    if (c.data) {
      ASSERT_FALSE(sent.hasError());
      EXPECT_EQ(json::serialize(sent.value()), *c.data);
      continue;
    }
    ASSERT_TRUE(sent.hasError());
    try {
      std::rethrow_exception(sent.error());
    } catch (const ProductReportFailure& f) {
      EXPECT_EQ(f.measure(), c.measure);
      EXPECT_EQ(f.drop(), c.drop);
      EXPECT_EQ(f.backOff(), c.backOff);
      EXPECT_EQ(f.retryAfter(), c.retryAfter);
    }
  }
}

TEST(SetupMeasurementSender, AnAnswerWithoutDataIsAnEmptyMap) {
  FakeLoop loop;
  auto transport = std::make_shared<OneAnswer>();
  transport->response = scriptedAnswer(200, R"({"success":true})");
  ApiClient api(nullptr, AppConfig{}, nullptr, transport, loop.clock());
  auto sent = sendSetupMeasurement(api, json::object{{"scope", "setup"}});
  loop.runUntilIdle();
  ASSERT_TRUE(sent.isComplete());
  EXPECT_TRUE(sent.value().empty());
  EXPECT_EQ(transport->paths, std::vector<std::string>{"/api/product-usage/setup"});
  EXPECT_FALSE(transport->local.front());
}

}  // namespace
}  // namespace corvane
