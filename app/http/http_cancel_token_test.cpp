#include "app/http/http_cancel_token.h"

#include <gtest/gtest.h>

#include "app/http/http_client.h"
#include "app/http/http_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using testing::HeldTransport;

// Waits in its request or response step until released.
class GateInterceptor final : public HttpInterceptor {
 public:
  explicit GateInterceptor(bool onRequestSide) : onRequestSide_(onRequestSide) {}
  Future<void> onRequestAsync(HttpRequest& request) override {
    if (!onRequestSide_) return readyVoid();
    return waitThenMark(request);
  }
  Future<HttpResponse> onResponseAsync(const HttpRequest&, HttpResponse response) override {
    if (onRequestSide_) return Future<HttpResponse>::ready(std::move(response));
    return waitThenPass(std::move(response));
  }
  void onFailure(const HttpRequest&, const HttpFailure& f) override { failures.push_back(f.kind()); }
  Completer<void> gate;
  std::vector<HttpFailureKind> failures;

 private:
  Future<void> waitThenMark(HttpRequest& request) {
    auto waiting = gate.future();
    co_await waiting;
    request.headers.emplace_back("x-after-gate", "1");  // the request must still be alive
  }
  Future<HttpResponse> waitThenPass(HttpResponse response) {
    auto waiting = gate.future();
    co_await waiting;
    co_return response;
  }
  bool onRequestSide_;
};

enum class Where { beforeSend, requestInterceptor, transport, responseInterceptor };

TEST(HttpCancelToken, CancellingFailsTheRequestWhereverItWaits) {
  struct Case {
    const char* name;
    Where where;
    size_t fetched;
    bool failureStepSeesIt;
  };
  const Case cases[] = {
      {"before sending", Where::beforeSend, 0, false},
      {"waiting in a request interceptor", Where::requestInterceptor, 0, false},
      {"waiting for the transport", Where::transport, 1, true},
      {"waiting in a response interceptor", Where::responseInterceptor, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    auto transport = std::make_shared<HeldTransport>();
    HttpClient client(transport);
    auto gate = std::make_shared<GateInterceptor>(c.where == Where::requestInterceptor);
    bool gated = c.where == Where::requestInterceptor || c.where == Where::responseInterceptor;
    if (gated || c.where == Where::transport) client.addInterceptor(gate);
    auto token = std::make_shared<HttpCancelToken>();
    HttpRequest request;
    request.url = "http://127.0.0.1:1/x";
    request.cancelToken = token;
    if (c.where == Where::beforeSend) token->cancel("stopped by the user");
    auto reply = client.send(request);
    // An unrelated request on the same client is not touched.
    HttpRequest other;
    other.url = "http://127.0.0.1:1/other";
    auto otherReply = client.send(other);
    loop.runUntilIdle();
    if (c.where == Where::responseInterceptor) transport->answer(request.url);
    loop.runUntilIdle();
    EXPECT_FALSE(reply.isComplete() && c.where != Where::beforeSend);
    token->cancel("stopped by the user");
    loop.runUntilIdle();
    testing::expectHttpFailure(reply, HttpFailureKind::cancelled, "stopped by the user");
    // Whatever was waiting finishes later; its answer is dropped.
    gate->gate.complete();
    loop.runUntilIdle();
    for (size_t i = 0; i < transport->pending.size(); ++i) {
      if (!transport->pending[i].isCompleted()) transport->answer(i);
    }
    loop.runUntilIdle();
    EXPECT_EQ(reply.hasError(), true);
    size_t fetchedForRequest = 0;
    for (const auto& seen : transport->seen) fetchedForRequest += seen.url == request.url;
    EXPECT_EQ(fetchedForRequest, c.fetched);
    EXPECT_EQ(otherReply.value().status, 200);
    EXPECT_EQ(!gate->failures.empty() && gate->failures[0] == HttpFailureKind::cancelled, c.failureStepSeesIt);
  }
}

TEST(HttpCancelToken, ListenersRunOnceAndSubscriptionsEnd) {
  auto token = std::make_shared<HttpCancelToken>();
  int a = 0, b = 0;
  auto first = token->onCancel([&] { ++a; });
  {
    auto second = token->onCancel([&] { ++b; });
  }
  token->cancel();
  token->cancel();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  auto late = token->onCancel([&] { ++b; });  // already cancelled: at once
  EXPECT_EQ(b, 1);
  EXPECT_EQ(token->reason(), "the request was cancelled");
}

TEST(HttpSendProgress, WholeBodyOnceTheReplyComesAndNothingAfterCancel) {
  FakeLoop loop;
  auto transport = std::make_shared<HeldTransport>();
  HttpClient client(transport);
  std::vector<std::pair<int64_t, int64_t>> progress;
  HttpRequest request;
  request.method = "POST";
  request.url = "http://127.0.0.1:1/upload";
  request.body = std::string(1000, 'x');
  request.onSendProgress = [&](int64_t sent, int64_t total) { progress.emplace_back(sent, total); };
  auto reply = client.send(request);
  loop.runUntilIdle();
  ASSERT_EQ(transport->seen.size(), 1u);
  transport->seen[0].onSendProgress(400, 1000);  // a transport that writes in steps
  transport->answer(0);
  loop.runUntilIdle();
  EXPECT_EQ(reply.value().status, 200);
  EXPECT_EQ(progress, (std::vector<std::pair<int64_t, int64_t>>{{400, 1000}, {1000, 1000}}));

  progress.clear();
  request.cancelToken = std::make_shared<HttpCancelToken>();
  auto cancelled = client.send(request);
  loop.runUntilIdle();
  request.cancelToken->cancel();
  transport->seen[1].onSendProgress(500, 1000);
  transport->answer(1);
  loop.runUntilIdle();
  EXPECT_TRUE(cancelled.error());
  EXPECT_TRUE(progress.empty());
}

}  // namespace
}  // namespace corvane
