// A token that cancels the HTTP requests carrying it. Cancelling fails each
// of them with HttpFailure of kind cancelled, wherever it waits (an
// interceptor, the transport); an answer that arrives later is dropped.
//
//   auto token = std::make_shared<HttpCancelToken>();
//   request.cancelToken = token;
//   auto reply = client.send(request);
//   token->cancel();                      // `reply` fails with kind cancelled
//
// UI loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace corvane {

class HttpCancelToken;

// Ends one listener of a token when it is destroyed or reset.
class HttpCancelSubscription {
 public:
  HttpCancelSubscription() = default;
  HttpCancelSubscription(std::weak_ptr<HttpCancelToken> token, uint64_t id) : token_(std::move(token)), id_(id) {}
  HttpCancelSubscription(HttpCancelSubscription&& o) noexcept : token_(std::move(o.token_)), id_(o.id_) { o.id_ = 0; }
  HttpCancelSubscription& operator=(HttpCancelSubscription&& o) noexcept;
  HttpCancelSubscription(const HttpCancelSubscription&) = delete;
  HttpCancelSubscription& operator=(const HttpCancelSubscription&) = delete;
  ~HttpCancelSubscription() { reset(); }
  void reset();

 private:
  std::weak_ptr<HttpCancelToken> token_;
  uint64_t id_ = 0;
};

class HttpCancelToken : public std::enable_shared_from_this<HttpCancelToken> {
 public:
  // Runs every listener once, in the order added; later calls do nothing.
  void cancel(std::string reason = "the request was cancelled");
  bool isCancelled() const { return cancelled_; }
  const std::string& reason() const { return reason_; }
  // Runs `listener` once when the token is cancelled, at once when it
  // already is. The token must be held by a shared_ptr.
  HttpCancelSubscription onCancel(std::function<void()> listener);

 private:
  friend class HttpCancelSubscription;
  bool cancelled_ = false;
  std::string reason_;
  uint64_t nextId_ = 1;
  std::map<uint64_t, std::function<void()>> listeners_;
};

}  // namespace corvane
