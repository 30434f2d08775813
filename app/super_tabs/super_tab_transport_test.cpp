#include "app/super_tabs/super_tab_transport.h"

#include <gtest/gtest.h>

#include "app/auth/bearer_auth_interceptor.h"
#include "app/super_tabs/super_tab_parts.h"
#include "app/ws/ws_frame.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;

TEST(SuperTabTransportTest, RouteWhitelist) {
  struct Case {
    const char* method;
    const char* path;
    bool allowed;
  };
  const Case cases[] = {
      {"GET", "/api/super-tabs", true},
      {"POST", "/api/super-tabs", true},
      {"DELETE", "/api/super-tabs/t1/parts", false},
      {"PUT", "/api/super-tabs/t1/commands", false},
      {"get", "/api/super-tabs/t1/parts", false},
      {"GET", "/api/super-tabs/list?mentions=1&after=abc%2E1", true},
      {"GET", "/api/super-tabs/list/parts", false},
      {"GET", "/api/super-tabs/t1/parts", true},
      {"GET", "/api/super-tabs/t1/parts/", false},
      {"GET", "/api/super-tabs/t1/changes?cursor=12.5", false},
      {"GET", "/api/super-tabs/t1/changes?cursor=12%2E5&derivedEtag=e-1", true},
      {"GET", "/api/super-tabs/t1/changes?", false},
      {"GET", "/api/super-tabs/listing/parts", true},
      {"GET", "/api/super-tabs/hosts/parts", false},
      {"GET", "/api/super-tabs/hostsx/parts", true},
      {"POST", "/api/super-tabs/t1/conversations/c1/threads/m1/follow", true},
      {"POST", "/api/super-tabs/t1/conversations/c1/threads/m1/mute", false},
      {"GET", "/api/super-tabs/t1/projects/p1/instructions/revisions/12", true},
      {"GET", "/api/super-tabs/t1/projects/p1/instructions/revisions/1a", false},
      {"GET", "/api/super-tabs/t1/machines/m1/removal/v2", true},
      {"GET", "/api/super-tabs/t1/groups/g1", true},
      {"GET", "/api/super-tabs/t1/groups?dormant=1&projectId=p1&before=c9", true},
      {"GET", "/api/super-tabs/t1/conversations/c1/messages/m1/attachments/a1", true},
      {"GET", "/api/super-tabs/t.1/parts", false},
      {"GET", "/api/super-tabs/%2E%2E/parts", false},
      {"GET", "/api/super-tabs/t1/../parts", false},
      {"GET", "/API/super-tabs/t1/parts", false},
      {"GET", "/api/super-tabs/t1/parts\n", false},
      {"GET", "/api/super-tabs/t1/parts#x", false},
      {"POST", "/api/super-tabs/t1/avatars", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    EXPECT_EQ(superTabRouteAllowed(c.method, c.path), c.allowed);
  }
}

TEST(SuperTabTransportTest, EncodedQueriesAndIdsPassTheWhitelist) {
  for (std::string value : {"plain_ID-1", "12.5", "a b+c~d", "caf\xC3\xA9", "x/y?z#w"}) {
    SCOPED_TRACE(value);
    EXPECT_TRUE(superTabRouteAllowed("GET", "/api/super-tabs/t1/changes?cursor=" + superTabQueryValue(value)));
  }
  EXPECT_EQ(superTabPathSegment("plain_ID-1"), "plain_ID-1");
  EXPECT_FALSE(superTabRouteAllowed("GET", "/api/super-tabs/" + superTabPathSegment("..") + "/parts"));
}

struct Failed {
  std::string code;
  std::string message;
  int status;
};

std::optional<Failed> failureOfAnswer(const HttpResponse& response, json::value* data = nullptr) {
  try {
    json::value v = superTabAnswer(response);
    if (data) *data = v;
    return std::nullopt;
  } catch (const SuperTabFailure& f) {
    return Failed{f.code(), f.message(), f.status()};
  }
}

TEST(SuperTabTransportTest, Answers) {
  struct Case {
    int status;
    const char* body;
    std::optional<std::string> data;  // serialized data on success
    Failed failure;
  };
  const Case cases[] = {
      {426, R"({"success":true,"data":{}})", std::nullopt, {"UPDATE_REQUIRED", "Update Corvane to keep using this Swarm.", 426}},
      {200, R"({"success":true})", "null", {}},
      {200, R"({"success":true,"data":{"a":1}})", R"({"a":1})", {}},
      {200, R"({"success":"true","data":{}})", std::nullopt, {"BACKEND_UNAVAILABLE", "Could not reach this Swarm.", 200}},
      {403, R"({"success":false,"error":{"code":"FORBIDDEN","message":"No access."}})", std::nullopt, {"FORBIDDEN", "No access.", 403}},
      {500, "<html>", std::nullopt, {"BACKEND_UNAVAILABLE", "Could not reach this Swarm.", 500}},
      {409, R"({"code":"CONFLICT","message":""})", std::nullopt, {"CONFLICT", "Could not reach this Swarm.", 409}},
      {404, R"([1,2])", std::nullopt, {"BACKEND_UNAVAILABLE", "Could not reach this Swarm.", 404}},
      {500, R"({"error":{"code":5,"message":"m"}})", std::nullopt, {"BACKEND_UNAVAILABLE", "m", 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    json::value data;
    auto failed = failureOfAnswer(HttpResponse{c.status, {}, c.body}, &data);
    if (c.data) {
      EXPECT_FALSE(failed);
      EXPECT_EQ(json::serialize(data), *c.data);
    } else {
      ASSERT_TRUE(failed);
      EXPECT_EQ(failed->code, c.failure.code);
      EXPECT_EQ(failed->message, c.failure.message);
      EXPECT_EQ(failed->status, c.failure.status);
    }
  }
}

class TransportRoadTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  template <class T>
  std::optional<Failed> outcome(Future<T> f) {
    loop.runUntilIdle();
    EXPECT_TRUE(f.isComplete());
    if (!f.hasError()) return std::nullopt;
    try {
      std::rethrow_exception(f.error());
    } catch (const SuperTabFailure& e) {
      return Failed{e.code(), e.message(), e.status()};
    } catch (const std::exception& e) {
      return Failed{"other", e.what(), -1};
    }
  }
};

TEST_F(TransportRoadTest, RefusedCallsSendNothing) {
  int sent = 0;
  auto http = superTabHttpTransport([&](std::string, std::string, std::optional<json::value>) {
    ++sent;
    return Future<HttpResponse>::ready(HttpResponse{200, {}, R"({"success":true})"});
  });
  auto daemon = superTabDaemonTransport([&](std::string, json::object, Duration) {
    ++sent;
    return Future<json::object>::ready(json::object{});
  });
  for (auto* call : {&http, &daemon}) {
    auto f = (*call)("DELETE", "/api/super-tabs/t1/parts", std::nullopt);
    auto failed = outcome(f);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, "INVALID_REQUEST");
    EXPECT_EQ(failed->message, "Choose a Super Tab endpoint.");
    auto g = (*call)("GET", "/api/super-tabs/t1/changes?cursor=1.5", std::nullopt);
    EXPECT_EQ(outcome(g)->code, "INVALID_REQUEST");
  }
  EXPECT_EQ(sent, 0);
}

TEST_F(TransportRoadTest, HttpClientFailuresMapToSwarmFailures) {
  HttpRequest request;
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string code;
  };
  const Case cases[] = {
      {"connect", std::make_exception_ptr(HttpFailure(HttpFailureKind::connectionError, "refused", request)), "NETWORK"},
      {"sign-in moved",
       std::make_exception_ptr(HttpFailure(HttpFailureKind::unknown, "moved", request, std::nullopt,
                                           std::make_exception_ptr(SignInChanged()))),
       "ACCOUNT_CHANGED"},
      {"401", std::make_exception_ptr(HttpFailure(HttpFailureKind::badResponse, "401", request, HttpResponse{401, {}, ""})),
       "SIGNED_OUT"},
      {"other failure", std::make_exception_ptr(std::runtime_error("odd")), "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto call = superTabHttpTransport([&](std::string, std::string, std::optional<json::value>) {
      return Future<HttpResponse>::failedWith(c.error);
    });
    auto failed = outcome(call("GET", "/api/super-tabs/t1/parts", std::nullopt));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, c.code);
    if (c.code != "other") {
      EXPECT_EQ(failed->status, 0);
    }
  }
}

TEST_F(TransportRoadTest, DaemonRoadSendsBackendRequestsAndReadsReplies) {
  std::vector<std::pair<std::string, json::object>> seen;
  std::vector<Duration> timeouts;
  std::function<Future<json::object>()> reply;
  auto call = superTabDaemonTransport([&](std::string type, json::object payload, Duration timeout) {
    seen.emplace_back(type, payload);
    timeouts.push_back(timeout);
    return reply();
  });
  reply = [] { return Future<json::object>::ready(json::object{{"value", {{"ok", true}}}}); };
  auto f = call("POST", "/api/super-tabs/t1/commands", json::object{{"operationId", "x"}});
  loop.runUntilIdle();
  ASSERT_TRUE(f.isComplete() && !f.hasError());
  EXPECT_EQ(json::serialize(f.value()), R"({"ok":true})");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "super_tabs");
  EXPECT_EQ(json::serialize(seen[0].second),
            R"({"action":"backend","method":"POST","path":"/api/super-tabs/t1/commands","body":{"operationId":"x"}})");
  EXPECT_EQ(timeouts[0], std::chrono::seconds(30));

  reply = [] {
    return Future<json::object>::failed(
        WsRequestFailure("super_tabs", "FORBIDDEN", std::string("No access."), json::object{{"status", 403}}));
  };
  auto refused = outcome(call("GET", "/api/super-tabs/t1/parts", std::nullopt));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, "FORBIDDEN");
  EXPECT_EQ(refused->message, "No access.");
  EXPECT_EQ(refused->status, 403);

  reply = [] { return Future<json::object>::failed(WsRequestFailure("super_tabs", "DOWN", std::nullopt, {})); };
  auto down = outcome(call("GET", "/api/super-tabs/t1/parts", std::nullopt));
  EXPECT_EQ(down->message, "Could not reach this Swarm.");
  EXPECT_EQ(down->status, 0);

  reply = [] { return Future<json::object>::failed(WsRequestTimeout("super_tabs")); };
  auto late = outcome(call("GET", "/api/super-tabs/t1/parts", std::nullopt));
  EXPECT_EQ(late->code, "other");  // a time-out is not a Swarm failure
}

}  // namespace
}  // namespace corvane
