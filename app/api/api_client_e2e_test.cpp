// The API client over loopback: direct mode with bearer authentication
// against the fake service, local mode over the fake daemon, cancellation
// of requests in flight and multipart uploads.
#include <gtest/gtest.h>

#include "app/api/api_client.h"
#include "app/api/api_devices.h"
#include "app/api/api_machines.h"
#include "app/api/api_test_support.h"
#include "app/auth/bearer_auth_interceptor.h"
#include "app/core/state_error.h"
#include "app/http/tcp_http_transport.h"
#include "tools/fake_daemon/fake_daemon.h"
#include "tools/fake_service/fake_service.h"

namespace corvane {
namespace {

namespace json = boost::json;
using fake::ServiceReply;
using testing::settle;

// A viewer's sign-in that refreshes against the fake service, one refresh
// in flight at a time.
class ServiceDirectAuth final : public DirectAuth {
 public:
  ServiceDirectAuth(std::string base, std::string token, std::string refreshToken)
      : token(std::move(token)), refreshToken(std::move(refreshToken)), base_(std::move(base)) {}
  int64_t signInGeneration() const override { return generation; }
  Future<std::string> accessToken(AccessTokenOptions options) override {
    if (!options.force || (options.failedToken && *options.failedToken != token)) return Future<std::string>::ready(token);
    if (!refreshing_.valid()) refreshing_ = refresh();
    return refreshing_;
  }
  int64_t generation = 1;
  std::string token;
  std::string refreshToken;
  std::function<void()> onRefresh;

 private:
  Future<std::string> refresh() {
    if (onRefresh) onRefresh();
    HttpRequest request;
    request.method = "POST";
    request.url = base_ + "/api/auth/refresh";
    request.headers.emplace_back("content-type", "application/json");
    request.body = json::serialize(json::object{{"refreshToken", refreshToken}, {"ombrixEnv", "stag"}});
    auto sent = http_.send(std::move(request));
    HttpResponse reply = co_await sent;
    refreshing_ = {};
    if (reply.status == 401) throw DirectAuthException("Your sign-in expired. Sign in again.", true);
    json::value data = unwrapApiResponse(reply);
    token = std::string(data.at("token").as_string());
    refreshToken = std::string(data.at("refreshToken").as_string());
    co_return token;
  }
  std::string base_;
  HttpClient http_{std::make_shared<TcpHttpTransport>(), {.connectTimeout = 15s, .sendTimeout = std::nullopt,
                                                          .receiveTimeout = 30s, .minStatus = 200, .maxStatus = 599}};
  Future<std::string> refreshing_;
};

struct DirectApi {
  FakeLoop loop;
  fake::FakeService service;
  std::shared_ptr<ServiceDirectAuth> auth =
      std::make_shared<ServiceDirectAuth>(service.baseUrl(), service.accessToken(), service.refreshToken());
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<ApiMachines> machines;
  DirectApi() {
    AppConfig config;
    config.apiBaseUrl = service.baseUrl();
    config.ombrixEnv = "stag";
    api = std::make_unique<ApiClient>(auth, config, nullptr, nullptr, loop.clock());
    machines = std::make_unique<ApiMachines>(*api);
  }
  // A configuration change replaces the client with its families.
  void dropClient() {
    machines.reset();
    api.reset();
  }
  std::vector<std::string> bearersOf(const std::string& method, const std::string& path) const {
    std::vector<std::string> out;
    for (const auto& r : service.receivedFor(method, path)) out.push_back(r.header("authorization").value_or(""));
    return out;
  }
};

TEST(ApiClientDirectMode, BearerRefreshAndOneRetryAgainstTheService) {
  enum class Outcome { data, apiException401, signInChanged, signInAgain };
  struct Case {
    const char* name;
    std::function<void(DirectApi&)> arrange;
    Outcome outcome;
    std::vector<std::string> bearers;  // of GET /api/auth/me, in order
    size_t refreshes;
  };
  const Case cases[] = {
      {"a valid token goes straight through", [](DirectApi&) {}, Outcome::data, {"Bearer access-1"}, 0},
      {"401, refresh, one retry", [](DirectApi& f) { f.service.revokeAccessToken(); }, Outcome::data,
       {"Bearer access-1", "Bearer access-2"}, 1},
      {"a second 401 reaches the caller",
       [](DirectApi& f) {
         f.service.script("GET", "/api/auth/me", ServiceReply::error(401, "UNAUTHORIZED", "Still refused."));
       },
       Outcome::apiException401, {"Bearer access-1", "Bearer access-2"}, 1},
      {"a sign-in that changed during the refresh is not retried",
       [](DirectApi& f) {
         f.service.revokeAccessToken();
         f.auth->onRefresh = [a = f.auth.get()] { ++a->generation; };
       },
       Outcome::signInChanged, {"Bearer access-1"}, 1},
      {"a refused refresh asks for a new sign-in",
       [](DirectApi& f) {
         f.service.revokeAccessToken();
         f.auth->refreshToken = "not-the-service's";
       },
       Outcome::signInAgain, {"Bearer access-1"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DirectApi f;
    c.arrange(f);
    auto me = settle(f.loop, f.machines->me());
    switch (c.outcome) {
      case Outcome::data: EXPECT_EQ(me.value()->at("name"), "Ada"); break;
      case Outcome::apiException401:
        try {
          me.value();
          ADD_FAILURE();
        } catch (const ApiException& e) {
          EXPECT_EQ(e.statusCode(), 401);
          EXPECT_EQ(e.message(), "Still refused.");
        }
        break;
      case Outcome::signInChanged:
        EXPECT_EQ(describeApiError(me.error()), "The sign-in changed. Try again.");
        EXPECT_FALSE(needsSignInAgain(me.error()));
        break;
      case Outcome::signInAgain:
        EXPECT_TRUE(needsSignInAgain(me.error()));
        break;
    }
    EXPECT_EQ(f.bearersOf("GET", "/api/auth/me"), c.bearers);
    EXPECT_EQ(f.service.refreshCount(), c.refreshes);
    for (const auto& r : f.service.receivedFor("GET", "/api/auth/me")) EXPECT_EQ(r.header("x-ombrix-env"), "stag");
  }
}

TEST(ApiClientDirectMode, AnUploadIsRepeatedWholeAfterARefresh) {
  DirectApi f;
  f.service.revokeAccessToken();
  f.service.script("POST", "/api/uploads", ServiceReply::data(json::object{{"id", "u1"}}));
  FormData form;
  form.addField("kind", "image");
  form.addFile("file", "shot.png", "image/png", std::string(5000, '\x7f'));
  auto sent = settle(f.loop, f.api->postForm("/api/uploads", form));
  EXPECT_EQ(unwrapApiResponse(sent.value()).at("id"), "u1");
  auto uploads = f.service.receivedFor("POST", "/api/uploads");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].body, uploads[1].body);
  EXPECT_EQ(uploads[1].body, form.encode().body);
  EXPECT_EQ(uploads[1].header("content-type"), form.encode().contentType);
  EXPECT_FALSE(uploads[1].header("x-adapter-local")) << "local mode only";
}

TEST(ApiClientDirectMode, MachineInventorySignInFailureFailsTheLoad) {
  DirectApi f;
  f.service.setMachines({json::object{{"machineId", "m1"}}});
  auto inventory = settle(f.loop, f.machines->machines());
  EXPECT_EQ(inventory.value().machines.size(), 1u);
  f.service.revokeAccessToken();
  f.auth->refreshToken = "revoked";
  auto again = settle(f.loop, f.machines->machines());
  EXPECT_TRUE(needsSignInAgain(again.error()));
}

// A configuration change replaces the client while its calls run.
TEST(ApiClientDirectMode, CallsInFlightSurviveTheClient) {
  {
    SCOPED_TRACE("a 401 is still refreshed and repeated");
    DirectApi f;
    f.service.revokeAccessToken();
    auto me = f.machines->me();
    f.dropClient();
    settle(f.loop, me);
    EXPECT_EQ(me.value()->at("name"), "Ada");
    EXPECT_EQ(f.bearersOf("GET", "/api/auth/me"), (std::vector<std::string>{"Bearer access-1", "Bearer access-2"}));
  }
  {
    SCOPED_TRACE("an inventory load fails as after an account change");
    DirectApi f;
    f.service.setMachines({json::object{{"machineId", "m1"}}});
    auto load = f.machines->machines();
    f.dropClient();
    settle(f.loop, load);
    try {
      load.value();
      ADD_FAILURE() << "no failure";
    } catch (const StateError& e) {
      EXPECT_STREQ(e.what(), kAccountChangedWhileLoading);
    }
    EXPECT_TRUE(f.service.receivedFor("GET", "/api/corvane-shares").empty());
  }
}

TEST(ApiClientCancellation, ARequestInFlightFailsAtOnceAndTheClientGoesOn) {
  FakeLoop loop;
  fake::FakeService service{fake::FakeService::Options{.requireBearer = false}};
  int port = service.port();
  auto local = std::make_shared<LocalDaemonTransport>(nullptr, [port] { return std::optional<int>(port); });
  local->refreshTcpBase(kLocalServiceUrl);
  ApiClient api(nullptr, AppConfig{}, local, nullptr, loop.clock());
  ApiDevices devices(api);
  service.script("POST", "/api/pair", ServiceReply::raw(200, "{}", "application/json").after(30s));
  auto token = std::make_shared<HttpCancelToken>();
  auto pairing = devices.pair("123456", token);
  ASSERT_TRUE(testing::waitUntil(loop, [&] { return !service.receivedFor("POST", "/api/pair").empty(); }));
  EXPECT_FALSE(pairing.isComplete());
  token->cancel("The pairing was cancelled.");
  ASSERT_TRUE(loop.runUntil([&] { return pairing.isComplete(); }, 5s));
  try {
    pairing.value();
    ADD_FAILURE();
  } catch (const HttpFailure& f) {
    EXPECT_EQ(f.kind(), HttpFailureKind::cancelled);
    EXPECT_EQ(describeApiError(pairing.error()), "The pairing was cancelled.");
    EXPECT_FALSE(isTransientApiError(pairing.error()));
  }
  auto listed = settle(loop, devices.daemonDevices());
  EXPECT_TRUE(listed.value());
  // A cancelled upload too.
  auto upload = std::make_shared<HttpCancelToken>();
  service.script("POST", "/api/uploads", ServiceReply::raw(200, "{}", "application/json").after(30s));
  auto posted = api.postJson("/api/uploads", {{"a", 1}}, upload);
  ASSERT_TRUE(testing::waitUntil(loop, [&] { return !service.receivedFor("POST", "/api/uploads").empty(); }));
  upload->cancel();
  ASSERT_TRUE(loop.runUntil([&] { return posted.isComplete(); }, 5s));
  EXPECT_EQ(describeApiError(posted.error()), "the request was cancelled");
}

TEST(ApiClientLocalMode, PostsOverTheFakeDaemonsHttp) {
  FakeLoop loop;
  fake::FakeDaemon daemon;
  int port = daemon.port();
  auto local = std::make_shared<LocalDaemonTransport>(nullptr, [port] { return std::optional<int>(port); });
  ASSERT_TRUE(local->refreshTcpBase(kLocalServiceUrl));
  ApiClient api(nullptr, AppConfig{}, local);
  auto posted = settle(loop, api.postJson("/api/attachments", {{"name", "a.txt"}}));
  auto echo = json::parse(posted.value().body);
  EXPECT_EQ(echo.at("target"), "/api/attachments");
  EXPECT_EQ(echo.at("body"), R"({"name":"a.txt"})");

  FormData form;
  form.addField("note", "hi");
  form.addFile("file", "a.txt", "text/plain", "hello");
  std::vector<std::pair<int64_t, int64_t>> progress;
  auto uploaded = settle(loop, api.postForm("/api/attachments/upload", form,
                                            {.cancelToken = nullptr,
                                             .onSendProgress = [&](int64_t s, int64_t t) { progress.emplace_back(s, t); }}));
  auto uploadEcho = json::parse(uploaded.value().body);
  EXPECT_EQ(uploadEcho.at("body"), json::value(form.encode().body));
  auto total = static_cast<int64_t>(form.encode().body.size());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(total, total));
}

}  // namespace
}  // namespace corvane
