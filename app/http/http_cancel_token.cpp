#include "app/http/http_cancel_token.h"

namespace corvane {

HttpCancelSubscription& HttpCancelSubscription::operator=(HttpCancelSubscription&& o) noexcept {
  if (this != &o) {
    reset();
    token_ = std::move(o.token_);
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

void HttpCancelSubscription::reset() {
  if (id_ == 0) return;
  if (auto token = token_.lock()) token->listeners_.erase(id_);
  token_.reset();
  id_ = 0;
}

void HttpCancelToken::cancel(std::string reason) {
  if (cancelled_) return;
  cancelled_ = true;
  reason_ = std::move(reason);
  auto listeners = std::move(listeners_);
  listeners_.clear();
  for (auto& [id, listener] : listeners) listener();
}

HttpCancelSubscription HttpCancelToken::onCancel(std::function<void()> listener) {
  if (cancelled_) {
    listener();
    return {};
  }
  uint64_t id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  return HttpCancelSubscription(weak_from_this(), id);
}

}  // namespace corvane
