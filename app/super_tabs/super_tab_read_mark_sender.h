// Posts read marks one at a time per key, folding marks that arrive during
// a post into the next one; never posts a mark the service or an earlier
// post already holds, and holds back a failed mark for `retryAfter`.
//
//   SuperTabReadMarkSender<std::string> marks([&](const std::string& id, int64_t m) { return post(id, m); });
//   marks.mark("c1", 9, heldBySnapshot);    // returns at once; the post runs on the loop
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

template <class K>
class SuperTabReadMarkSender {
 public:
  using Send = std::function<Future<void>(const K& key, int64_t mark)>;

  explicit SuperTabReadMarkSender(Send send, const Clock* clock = nullptr, Duration retryAfter = Duration::zero())
      : state_(std::make_shared<State>()) {
    state_->send = std::move(send);
    state_->clock = clock ? clock : &SystemClock::instance();
    state_->retryAfter = retryAfter;
  }
  ~SuperTabReadMarkSender() { dispose(); }
  SuperTabReadMarkSender(const SuperTabReadMarkSender&) = delete;
  SuperTabReadMarkSender& operator=(const SuperTabReadMarkSender&) = delete;

  // `held` is the mark the service already shows for `key`.
  void mark(const K& key, int64_t mark, int64_t held) {
    State& s = *state_;
    if (s.closed || held >= mark) return;
    if (at(s.sent, key) >= mark || at(s.queued, key) >= mark || at(s.inFlight, key) >= mark) return;
    if (auto f = s.failed.find(key); f != s.failed.end()) {
      if (mark <= f->second.first && s.clock->now() - f->second.second < s.retryAfter) return;
    }
    s.queued[key] = mark;
    if (s.draining.insert(key).second) drain(state_, key);
  }

  // Lets lower marks of `key` be posted again; a post under way finishes.
  void forget(const K& key) {
    state_->sent.erase(key);
    state_->queued.erase(key);
    state_->failed.erase(key);
  }

  bool dispose() {
    state_->closed = true;
    return true;
  }

 private:
  struct State {
    Send send;
    const Clock* clock = nullptr;
    Duration retryAfter{};
    std::map<K, int64_t> queued, inFlight, sent;
    std::map<K, std::pair<int64_t, MonoTime>> failed;
    std::set<K> draining;
    bool closed = false;
  };

  static int64_t at(const std::map<K, int64_t>& m, const K& key) {
    auto it = m.find(key);
    return it == m.end() ? 0 : it->second;
  }

  static Future<void> drain(std::shared_ptr<State> s, K key) {
    while (!s->closed) {
      auto next = s->queued.find(key);
      if (next == s->queued.end()) break;
      int64_t mark = next->second;
      s->queued.erase(next);
      s->inFlight[key] = mark;
      bool ok = true;
      try {
        Future<void> sent = s->send(key, mark);
        co_await sent;
      } catch (...) {
        ok = false;
      }
      if (ok) {
        s->failed.erase(key);
        if (mark > at(s->sent, key)) s->sent[key] = mark;
      } else {
        s->failed[key] = {mark, s->clock->now()};
      }
    }
    s->inFlight.erase(key);
    s->draining.erase(key);
  }

  std::shared_ptr<State> state_;
};

}  // namespace corvane
