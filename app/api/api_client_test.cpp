#include "app/api/api_client.h"

#include <gtest/gtest.h>

#include "tools/fake_daemon/fake_daemon.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;

class ReplyTransport final : public HttpTransport {
 public:
  Future<HttpResponse> fetch(const HttpRequest& request) override {
    seen.push_back(request);
    return Future<HttpResponse>::ready(response);
  }
  std::vector<HttpRequest> seen;
  HttpResponse response{200, {{"content-type", "application/json"}}, R"({"success":true,"data":1})"};
};

HttpResponse reply(int status, std::string body, std::string type = "application/json; charset=utf-8") {
  return HttpResponse{status, {{"Content-Type", type}}, std::move(body)};
}

TEST(UnwrapApiResponse, Envelopes) {
  struct Case {
    const char* name;
    HttpResponse response;
    std::optional<json::value> data;  // none: raises
    std::string message;
  };
  const Case cases[] = {
      {"500 with success unwraps", reply(500, R"({"success":true,"data":5})"), json::value(5), ""},
      {"success without data", reply(200, R"({"success":true})"), json::value(), ""},
      {"200 with success false", reply(200, R"({"success":false})"), std::nullopt, "Request failed (200)"},
      {"success not exactly true", reply(200, R"({"success":"true","data":1})"), std::nullopt, "Request failed (200)"},
      {"error message", reply(400, R"({"success":false,"error":{"code":"x","message":"No such machine"}})"),
       std::nullopt, "No such machine"},
      {"empty error message", reply(503, R"({"success":false,"error":{"message":""}})"), std::nullopt,
       "Request failed (503)"},
      {"text body never unwraps", reply(200, R"({"success":true,"data":1})", "text/plain"), std::nullopt,
       "Request failed (200)"},
      {"not an object", reply(200, "[1]"), std::nullopt, "Request failed (200)"},
      {"broken JSON", reply(502, "{"), std::nullopt, "Request failed (502)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.data) {
      EXPECT_EQ(unwrapApiResponse(c.response), *c.data);
      continue;
    }
    try {
      unwrapApiResponse(c.response);
      ADD_FAILURE() << "no exception";
    } catch (const ApiException& e) {
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.statusCode(), c.response.status);
    }
  }
}

HttpRequest requestWithTimeout(std::optional<Duration> t) {
  HttpRequest r;
  r.receiveTimeout = t;
  return r;
}

TEST(DescribeApiError, TextsAndTransience) {
  auto failure = [](HttpFailureKind kind, std::string message = "", std::optional<Duration> timeout = 30s,
                    std::optional<HttpResponse> response = std::nullopt, std::exception_ptr cause = nullptr) {
    return std::make_exception_ptr(HttpFailure(kind, message, requestWithTimeout(timeout), response, cause));
  };
  const std::string slow = " — the Corvane backend is probably slow right now. Retry in a moment.";
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string text;
    bool transient;
  };
  const Case cases[] = {
      {"api 503", std::make_exception_ptr(ApiException("Request failed (503)", 503)), "Request failed (503)", true},
      {"api 401", std::make_exception_ptr(ApiException("Denied", 401)), "Denied", false},
      {"plain error", std::make_exception_ptr(std::runtime_error("boom")), "boom", false},
      {"receive time-out", failure(HttpFailureKind::receiveTimeout, "x", 120s),
       "the local Corvane service did not answer within 120s" + slow, true},
      {"connect time-out", failure(HttpFailureKind::connectTimeout), "the local Corvane service did not answer within 30s" + slow,
       true},
      {"send time-out without receive time-out", failure(HttpFailureKind::sendTimeout, "", std::nullopt),
       "the local Corvane service did not answer" + slow, true},
      {"bad response with status", failure(HttpFailureKind::badResponse, "", 30s, HttpResponse{700, {}, ""}),
       "the local Corvane service answered 700.", false},
      {"bad response without reply", failure(HttpFailureKind::badResponse), "the local Corvane service answered with an error.",
       false},
      {"connection error", failure(HttpFailureKind::connectionError),
       "the local Corvane service is not answering on its port. It usually restarts on its own; retry in a moment.", true},
      {"bad certificate", failure(HttpFailureKind::badCertificate, "the server's certificate was refused (hostname mismatch)"),
       "the server's certificate was refused (hostname mismatch)", false},
      {"cancelled with message", failure(HttpFailureKind::cancelled, "cancelled by user"), "cancelled by user", false},
      {"unknown with cause", failure(HttpFailureKind::unknown, "", 30s, std::nullopt,
                                     std::make_exception_ptr(std::runtime_error("Not signed in."))),
       "Not signed in.", false},
      {"unknown bare", failure(HttpFailureKind::unknown), "request failed", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describeApiError(c.error), c.text);
    EXPECT_EQ(isTransientApiError(c.error), c.transient);
  }
}

TEST(ApiClient, LocalModeOptionsAndHeaders) {
  FakeLoop loop;
  auto transport = std::make_shared<ReplyTransport>();
  ApiClient api(nullptr, AppConfig{}, nullptr, transport);
  EXPECT_FALSE(api.phoneSignInUnavailable());
  api.postJson("/api/upload", {{"a", 1}}).ignore();
  api.superTabCall("GET", "api/super-tabs").ignore();
  transport->response = reply(503, R"({"success":false})");  // 5xx arrives as a reply
  auto failing = api.superTabCall("DELETE", "/api/x", json::value{{"id", "t"}});
  loop.runUntilIdle();
  ASSERT_EQ(transport->seen.size(), 3u);
  const auto& post = transport->seen[0];
  EXPECT_EQ(post.url, "http://127.0.0.1:18473/api/upload");
  EXPECT_EQ(post.header(kAdapterLocalHeader), "1");
  EXPECT_EQ(post.receiveTimeout, Duration(120s));
  EXPECT_EQ(post.connectTimeout, Duration(15s));
  EXPECT_EQ(post.body, R"({"a":1})");
  EXPECT_FALSE(post.header("authorization"));
  const auto& call = transport->seen[1];
  EXPECT_EQ(call.url, "http://127.0.0.1:18473/api/super-tabs");
  EXPECT_FALSE(call.header(kAdapterLocalHeader));
  EXPECT_EQ(call.receiveTimeout, Duration(30s));
  EXPECT_EQ(failing.value().status, 503);
}

TEST(ApiClient, TimeOutTextsNameTheRequestsTimeOut) {
  FakeLoop loop;
  // The failure carries the request as sent, with the time-out the client
  // put on it.
  struct TimingOut final : HttpTransport {
    Future<HttpResponse> fetch(const HttpRequest& r) override {
      return Future<HttpResponse>::failed(HttpFailure(HttpFailureKind::receiveTimeout, "timed out", r));
    }
  };
  ApiClient timing(nullptr, AppConfig{}, nullptr, std::make_shared<TimingOut>());
  auto post = timing.postJson("/api/x", {});
  auto call = timing.superTabCall("GET", "/api/y");
  loop.runUntilIdle();
  EXPECT_NE(describeApiError(post.error()).find("within 120s"), std::string::npos);
  EXPECT_NE(describeApiError(call.error()).find("within 30s"), std::string::npos);
}

TEST(ApiClient, LocalModeReachesTheDaemonsRecordedPort) {
  FakeLoop loop;
  fake::FakeDaemon daemon;
  int port = daemon.port();
  auto local = std::make_shared<LocalDaemonTransport>(nullptr, [port] { return std::optional<int>(port); });
  ASSERT_TRUE(local->refreshTcpBase(kLocalServiceUrl));
  ApiClient api(nullptr, AppConfig{}, local);
  EXPECT_FALSE(api.phoneSignInUnavailable());
  auto status = api.superTabCall("GET", "/api/status");
  loop.runUntil([&] { return status.isComplete(); });
  EXPECT_EQ(status.value().status, 200);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

class FixedDirectAuth final : public DirectAuth {
 public:
  int64_t signInGeneration() const override { return 7; }
  Future<std::string> accessToken(AccessTokenOptions) override { return Future<std::string>::ready("tok"); }
};

// Direct mode is tested over a scripted transport: the TCP transport
// speaks plain http only.
TEST(ApiClient, DirectModeSendsBearerAndEnvironment) {
  FakeLoop loop;
  auto transport = std::make_shared<ReplyTransport>();
  AppConfig config;
  config.apiBaseUrl = "https://api.example.invalid/";
  config.ombrixEnv = "stag";
  ApiClient api(std::make_shared<FixedDirectAuth>(), config, nullptr, transport);
  EXPECT_FALSE(api.phoneSignInUnavailable());
  api.postJson("/api/upload", {}).ignore();
  loop.runUntilIdle();
  ASSERT_EQ(transport->seen.size(), 1u);
  const auto& r = transport->seen[0];
  EXPECT_EQ(r.url, "https://api.example.invalid/api/upload");
  EXPECT_EQ(r.header("authorization"), "Bearer tok");
  EXPECT_EQ(r.header("x-ombrix-env"), "stag");
  EXPECT_FALSE(r.header(kAdapterLocalHeader));
}

}  // namespace
}  // namespace corvane
