// Test helpers of the API client tests: a transport that answers from a
// script and records what it was sent, and reply builders.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "app/http/http_client.h"
#include "ui/foundation/fake_loop.h"

namespace corvane::testing {

inline HttpResponse jsonReply(int status, std::string body) {
  return HttpResponse{status, {{"content-type", "application/json"}}, std::move(body)};
}
inline HttpResponse textReply(int status, std::string body) {
  return HttpResponse{status, {{"content-type", "text/plain"}}, std::move(body)};
}

// Answers each request with the next scripted reply (the last one stays),
// or fails it with the scripted failure kind.
class ScriptedTransport final : public HttpTransport {
 public:
  Future<HttpResponse> fetch(const HttpRequest& request) override {
    seen.push_back(request);
    if (failure) return Future<HttpResponse>::failed(HttpFailure(*failure, "scripted failure", request));
    HttpResponse r = replies.empty() ? jsonReply(200, R"({"success":true,"data":null})") : replies.front();
    if (replies.size() > 1) replies.pop_front();
    return Future<HttpResponse>::ready(r);
  }
  std::vector<HttpRequest> seen;
  std::deque<HttpResponse> replies;
  std::optional<HttpFailureKind> failure;
};

// Runs the loop until `f` completes (real I/O included) and gives it back.
template <class T>
const Future<T>& settle(FakeLoop& loop, const Future<T>& f) {
  loop.runUntil([&] { return f.isComplete(); });
  return f;
}

// Runs the loop until `done` holds, also when what it watches changes on
// another thread without posting to the loop (a fake server's record).
inline bool waitUntil(FakeLoop& loop, const std::function<bool()>& done, Duration limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    loop.runUntil(done, std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace corvane::testing
