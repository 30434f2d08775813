#include "ui/foundation/change_notifier.h"

#include <algorithm>

namespace corvane {

ListenerId ChangeNotifier::addListener(std::function<void()> listener) {
  ListenerId id = nextId_++;
  if (!disposed_) listeners_.push_back({id, std::move(listener)});
  return id;
}

void ChangeNotifier::removeListener(ListenerId id) {
  for (auto& e : listeners_) {
    if (e.id == id && e.fn) {
      if (notifying_ > 0) {
        e.fn = nullptr;
        needsCompaction_ = true;
      } else {
        listeners_.erase(std::find_if(listeners_.begin(), listeners_.end(),
                                      [id](const Entry& x) { return x.id == id; }));
      }
      return;
    }
  }
}

bool ChangeNotifier::hasListeners() const {
  return std::any_of(listeners_.begin(), listeners_.end(), [](const Entry& e) { return e.fn != nullptr; });
}

void ChangeNotifier::notifyListeners() {
  if (disposed_) return;
  auto alive = presence();
  const size_t count = listeners_.size();
  ++notifying_;
  for (size_t i = 0; i < count && i < listeners_.size(); ++i) {
    if (!listeners_[i].fn) continue;
    auto fn = listeners_[i].fn;  // the listener may remove itself
    fn();
    if (!*alive) return;  // a listener destroyed this object
  }
  if (--notifying_ == 0 && needsCompaction_) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](const Entry& e) { return !e.fn; }),
                     listeners_.end());
    needsCompaction_ = false;
  }
}

void ChangeNotifier::dispose() {
  disposed_ = true;
  if (notifying_ > 0) {
    for (auto& e : listeners_) e.fn = nullptr;
    needsCompaction_ = true;
  } else {
    listeners_.clear();
  }
}

}  // namespace corvane
