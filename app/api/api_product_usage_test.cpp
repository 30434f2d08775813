#include "app/api/api_product_usage.h"

#include <gtest/gtest.h>

#include "app/api/api_test_support.h"
#include "app/measurement/product_measurement.h"
#include "tools/fake_service/fake_service.h"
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
    seen.push_back(request);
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
  std::vector<HttpRequest> seen;
};

HttpResponse scriptedAnswer(int status, std::string body, HttpHeaders extra = {}) {
  HttpHeaders headers{{"content-type", "application/json"}};
  for (auto& h : extra) headers.push_back(std::move(h));
  return HttpResponse{status, std::move(headers), std::move(body)};
}

// The failure a send ended with, as the measurement reads it.
struct Settled {
  std::string measure;
  bool drop = false;
  bool backOff = false;
  std::optional<Duration> retryAfter;
  bool operator==(const Settled&) const = default;
};

Settled settledOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ProductReportFailure& f) {
    return {f.measure(), f.drop(), f.backOff(), f.retryAfter()};
  } catch (const std::exception& e) {
    return {std::string("not a report failure: ") + e.what(), false, false, std::nullopt};
  }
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
    ApiProductUsage usage(api);
    auto sent = usage.productUsageReport(json::object{{"scope", "ui"}}, [&](int level) { vocabulary = level; });
    loop.runUntilIdle();
    ASSERT_TRUE(sent.isComplete());
    ASSERT_EQ(transport->paths, std::vector<std::string>{"/api/product-usage/report"});
    EXPECT_TRUE(transport->local.front());
    EXPECT_EQ(transport->seen.front().sendTimeout, std::chrono::seconds(5));
    EXPECT_EQ(transport->seen.front().receiveTimeout, std::chrono::seconds(5));
    EXPECT_EQ(vocabulary, c.vocabulary);
    if (c.data) {
      ASSERT_FALSE(sent.hasError());
      EXPECT_EQ(json::serialize(sent.value()), *c.data);
      continue;
    }
    ASSERT_TRUE(sent.hasError());
    EXPECT_EQ(settledOf(sent.error()), (Settled{c.measure, c.drop, c.backOff, c.retryAfter}));
  }
}

TEST(ProductUsageHeaders, RetryAfterIsWholeSecondsOnly) {
  struct Case {
    const char* value;
    std::optional<Duration> delay;
  } cases[] = {
      {"600", std::chrono::seconds(600)},
      {" 7 ", std::chrono::seconds(7)},
      {"123456789", std::chrono::seconds(123456789)},
      {"1234567890", std::nullopt},
      {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
      {"-5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(retryAfterOf(HttpResponse{503, {{"retry-after", c.value}}, ""}), c.delay) << c.value;
  }
  EXPECT_EQ(retryAfterOf(HttpResponse{503, {}, ""}), std::nullopt);
}

// The set-up sender against the fake service on loopback: its own client,
// the configured address (not the local daemon), no account.
class SetupSenderTest : public ::testing::Test {
 protected:
  fake::FakeService service{fake::FakeService::Options{.requireBearer = false}};
  FakeLoop loop;
  const json::object report{{"schemaVersion", 1}, {"id", "r-1"}, {"sharing", "default"}};

  Future<json::object> send() {
    auto sent = sendDesktopSetupMeasurement(service.baseUrl() + "/", report);
    EXPECT_TRUE(testing::waitUntil(loop, [&] { return sent.isComplete(); }));
    return sent;
  }
};

TEST_F(SetupSenderTest, PostsTheReportAndAnswersItsData) {
  service.script("POST", "/api/product-usage/setup", fake::ServiceReply::data(json::object{{"accepted", true}}));
  auto sent = send();
  ASSERT_FALSE(sent.hasError());
  EXPECT_EQ(json::serialize(sent.value()), R"({"accepted":true})");
  auto received = service.receivedFor("POST", "/api/product-usage/setup");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].json(), json::value(report));
  EXPECT_FALSE(received[0].header("authorization"));
  EXPECT_FALSE(received[0].header("x-adapter-local"));
}

TEST_F(SetupSenderTest, AnAnswerWithoutDataIsAnEmptyMap) {
  service.script("POST", "/api/product-usage/setup", fake::ServiceReply::raw(200, R"({"success":true})", "application/json"));
  auto sent = send();
  ASSERT_FALSE(sent.hasError());
  EXPECT_TRUE(sent.value().empty());
}

TEST_F(SetupSenderTest, RefusalsBecomeReportFailuresWithoutRetryAfter) {
  struct Case {
    fake::ServiceReply reply;
    const char* measure;
    bool drop;
    bool backOff;
  } cases[] = {
      {fake::ServiceReply::error(503, "DOWN", "later").withRetryAfter("600"), "report_failure_server", false, true},
      {fake::ServiceReply::error(413, "TOO_BIG", "too big"), "report_failure_too_large", true, false},
      {fake::ServiceReply::error(429, "USAGE_WRITE_CONFLICT", "again"), "report_failure_write_conflict", false, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.measure);
    service.clearScripts();
    service.script("POST", "/api/product-usage/setup", c.reply);
    auto sent = send();
    ASSERT_TRUE(sent.hasError());
    EXPECT_EQ(settledOf(sent.error()), (Settled{c.measure, c.drop, c.backOff, std::nullopt}));
  }
}

TEST(SetupSender, NoAnswerAtAllIsAnOtherFailureAndEveryTimeoutIsFiveSeconds) {
  FakeLoop loop;
  auto transport = std::make_shared<OneAnswer>();
  transport->failure = HttpFailureKind::connectionError;
  auto sent = sendDesktopSetupMeasurement("https://api.example.invalid", json::object{}, transport);
  loop.runUntilIdle();
  ASSERT_TRUE(sent.hasError());
  EXPECT_EQ(settledOf(sent.error()), (Settled{"report_failure_other", false, false, std::nullopt}));
  ASSERT_EQ(transport->seen.size(), 1u);
  EXPECT_EQ(transport->seen[0].url, "https://api.example.invalid/api/product-usage/setup");
  EXPECT_EQ(transport->seen[0].connectTimeout, std::chrono::seconds(5));
  EXPECT_EQ(transport->seen[0].sendTimeout, std::chrono::seconds(5));
  EXPECT_EQ(transport->seen[0].receiveTimeout, std::chrono::seconds(5));
}

}  // namespace
}  // namespace corvane
