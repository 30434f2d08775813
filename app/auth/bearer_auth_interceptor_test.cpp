#include "app/auth/bearer_auth_interceptor.h"

#include <gtest/gtest.h>

#include <deque>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

// Answers requests from a script, in order.
class ScriptedTransport final : public HttpTransport {
 public:
  Future<HttpResponse> fetch(const HttpRequest& request) override {
    seen.push_back(request);
    if (onFetch) onFetch();
    if (replies.empty()) return Future<HttpResponse>::ready(HttpResponse{200, {}, ""});
    HttpResponse r = replies.front();
    replies.pop_front();
    return Future<HttpResponse>::ready(r);
  }
  std::vector<HttpRequest> seen;
  std::deque<HttpResponse> replies;
  std::function<void()> onFetch;
};

class FakeDirectAuth final : public DirectAuth {
 public:
  int64_t signInGeneration() const override { return generation; }
  Future<std::string> accessToken(AccessTokenOptions options) override {
    calls.push_back(options);
    if (options.force && onForce) onForce();
    if (failure) return Future<std::string>::failedWith(failure);
    if (options.force && !(options.failedToken && *options.failedToken != token)) token = next;
    return Future<std::string>::ready(token);
  }
  int64_t generation = 1;
  std::string token = "tok-1";
  std::string next = "tok-2";
  std::exception_ptr failure;
  std::function<void()> onForce;
  std::vector<AccessTokenOptions> calls;
};

HttpResponse status(int s) { return HttpResponse{s, {}, ""}; }

struct InterceptorFixture {
  FakeLoop loop;
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  std::shared_ptr<FakeDirectAuth> auth = std::make_shared<FakeDirectAuth>();
  HttpClient client{transport, {.connectTimeout = 15s, .sendTimeout = std::nullopt, .receiveTimeout = 30s,
                                .minStatus = 200, .maxStatus = 599}};
  InterceptorFixture() { client.addInterceptor(std::make_shared<BearerAuthInterceptor>(auth, client, "stag")); }
  Future<HttpResponse> get(std::string url = "https://api.example.invalid/api/x") {
    HttpRequest r;
    r.url = std::move(url);
    return client.send(r);
  }
};

TEST(BearerAuthInterceptor, AttachesTokenAndEnvironment) {
  InterceptorFixture f;
  auto res = f.get();
  f.loop.runUntilIdle();
  EXPECT_EQ(res.value().status, 200);
  ASSERT_EQ(f.transport->seen.size(), 1u);
  EXPECT_EQ(f.transport->seen[0].header("authorization"), "Bearer tok-1");
  EXPECT_EQ(f.transport->seen[0].header("x-ombrix-env"), "stag");
  EXPECT_FALSE(f.auth->calls[0].force);
}

TEST(BearerAuthInterceptor, RefreshesOnceOn401) {
  struct Case {
    const char* name;
    std::vector<int> replies;
    int finalStatus;
    size_t sent;
  };
  const Case cases[] = {
      {"401 then 200 is repeated once", {401, 200}, 200, 2},
      {"a second 401 reaches the caller as a reply", {401, 401}, 401, 2},
      {"403 passes without a refresh", {403}, 403, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InterceptorFixture f;
    for (int s : c.replies) f.transport->replies.push_back(status(s));
    auto res = f.get();
    f.loop.runUntilIdle();
    EXPECT_EQ(res.value().status, c.finalStatus);
    ASSERT_EQ(f.transport->seen.size(), c.sent);
    if (c.sent == 2) {
      EXPECT_EQ(f.transport->seen[1].header("authorization"), "Bearer tok-2");
      EXPECT_EQ(f.auth->calls[1].failedToken, "tok-1");
      EXPECT_TRUE(f.auth->calls[1].force);
      // One authorization header, replaced rather than added.
      int count = 0;
      for (const auto& h : f.transport->seen[1].headers) count += h.first == "authorization";
      EXPECT_EQ(count, 1);
    }
  }
}

TEST(BearerAuthInterceptor, FailuresAndMovedSignIns) {
  struct Case {
    const char* name;
    std::function<void(InterceptorFixture&)> arrange;
    HttpFailureKind kind;
    std::optional<int> replyStatus;
    std::string message;
    size_t sent;
  };
  const Case cases[] = {
      {"sign-in moved before the refresh", [](InterceptorFixture& f) {
         f.transport->replies = {status(401)};
         f.transport->onFetch = [a = f.auth.get()] { a->generation = 2; };
       },
       HttpFailureKind::unknown, std::nullopt, "The sign-in changed. Try again.", 1},
      {"sign-in moved while refreshing",
       [](InterceptorFixture& f) {
         f.transport->replies = {status(401)};
         f.auth->onForce = [a = f.auth.get()] { a->generation = 2; };
       },
       HttpFailureKind::unknown, std::nullopt, "The sign-in changed. Try again.", 1},
      {"refresh needs a new sign-in",
       [](InterceptorFixture& f) {
         f.transport->replies = {status(401)};
         f.auth->onForce = [a = f.auth.get()] {
           a->failure = std::make_exception_ptr(DirectAuthException("Your sign-in expired. Sign in again.", true));
         };
       },
       HttpFailureKind::badResponse, 401, "Your sign-in expired. Sign in again.", 1},
      {"retryable refresh failure",
       [](InterceptorFixture& f) {
         f.transport->replies = {status(401)};
         f.auth->onForce = [a = f.auth.get()] {
           a->failure = std::make_exception_ptr(DirectAuthException("Sign-in changed. Try again.", false));
         };
       },
       HttpFailureKind::connectionError, std::nullopt, "Sign-in changed. Try again.", 1},
      {"no token refuses the request",
       [](InterceptorFixture& f) { f.auth->failure = std::make_exception_ptr(DirectAuthException("Not signed in.", true)); },
       HttpFailureKind::unknown, std::nullopt, "Not signed in.", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InterceptorFixture f;
    c.arrange(f);
    auto res = f.get();
    f.loop.runUntilIdle();
    EXPECT_EQ(f.transport->seen.size(), c.sent);
    try {
      res.value();
      ADD_FAILURE() << "no failure";
    } catch (const HttpFailure& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(e.response() ? std::optional<int>(e.response()->status) : std::nullopt, c.replyStatus);
      EXPECT_TRUE(e.cause());
    }
  }
}

TEST(BearerAuthInterceptor, NoTokenOverPlainHttpToAnotherHost) {
  InterceptorFixture f;
  auto res = f.get("http://api.example.invalid/api/x");
  f.loop.runUntilIdle();
  EXPECT_TRUE(f.transport->seen.empty());
  EXPECT_THROW(res.value(), HttpFailure);
}

}  // namespace
}  // namespace corvane
