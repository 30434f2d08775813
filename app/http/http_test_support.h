// Test helpers of the HTTP client tests: a transport that holds every
// request until the test answers it, and a check of a failed reply.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/http/http_client.h"

namespace corvane::testing {

class HeldTransport final : public HttpTransport {
 public:
  Future<HttpResponse> fetch(const HttpRequest& request) override {
    seen.push_back(request);
    pending.emplace_back();
    return pending.back().future();
  }
  void answer(size_t i, int status = 200) { pending.at(i).complete(HttpResponse{status, {}, "late"}); }
  void answer(const std::string& url) {
    for (size_t i = 0; i < seen.size(); ++i) {
      if (seen[i].url == url) answer(i);
    }
  }
  std::vector<HttpRequest> seen;
  std::vector<Completer<HttpResponse>> pending;
};

// `reply` failed with an HttpFailure of `kind` and `message`.
inline void expectHttpFailure(const Future<HttpResponse>& reply, HttpFailureKind kind, const std::string& message) {
  ASSERT_TRUE(reply.isComplete());
  try {
    reply.value();
    ADD_FAILURE() << "no failure";
  } catch (const HttpFailure& f) {
    EXPECT_EQ(f.kind(), kind);
    EXPECT_EQ(f.what(), message);
  }
}

}  // namespace corvane::testing
