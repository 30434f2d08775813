#include "ui/foundation/lifetime.h"

#include <algorithm>

namespace corvane {

namespace internal {

void LifetimeCore::own(std::weak_ptr<void> target, void (*cancel)(void*)) {
  if (owned.size() >= pruneAt) {
    std::erase_if(owned, [](const Owned& o) { return o.target.expired(); });
    pruneAt = std::max<size_t>(16, owned.size() * 2);
  }
  owned.push_back({std::move(target), cancel});
}

bool lifetimeEnded(const std::weak_ptr<LifetimeCore>& core) {
  auto c = core.lock();
  return !c || c->ended;
}

namespace {

// Rides on the source future's completion callback. Run: resumes the waiter
// if the lifetime still lasts. Dropped unrun (the source was abandoned or the
// loop shut down): destroys the waiter.
struct WaiterLink {
  WaiterLink(std::weak_ptr<LifetimeCore> c, uint64_t i) : core(std::move(c)), id(i) {}
  WaiterLink(const WaiterLink&) = delete;
  WaiterLink& operator=(const WaiterLink&) = delete;
  std::unique_ptr<ResumeToken> take() {
    auto c = core.lock();
    if (!c) return nullptr;
    auto node = c->waiters.extract(id);
    return node ? std::move(node.mapped()) : nullptr;
  }
  void resume() {
    if (auto token = take()) token->resume();
  }
  ~WaiterLink() { take(); }

  std::weak_ptr<LifetimeCore> core;
  uint64_t id;
};

}  // namespace

void awaitGuarded(const std::weak_ptr<LifetimeCore>& core, StateBase& source, std::coroutine_handle<> h) {
  auto c = core.lock();
  if (!c || c->ended) {
    // Not destroyed here: the awaiter being run lives in that frame.
    auto token = std::make_shared<ResumeToken>(h);
    Loop::current().microtask([token] {});
    return;
  }
  uint64_t id = ++c->nextWaiter;
  c->waiters.emplace(id, std::make_unique<ResumeToken>(h));
  auto link = std::make_shared<WaiterLink>(core, id);
  source.addCallback([link] { link->resume(); });
}

}  // namespace internal

void Lifetime::end() {
  auto core = core_;  // a destroyed frame may end this lifetime's owner
  if (core->ended) return;
  core->ended = true;
  auto owned = std::move(core->owned);
  core->owned.clear();
  for (auto& o : owned) {
    if (auto target = o.target.lock()) o.cancel(target.get());
  }
  // Destroying a frame may run code that reaches this lifetime again; by
  // now it finds it ended and the map empty.
  auto waiters = std::move(core->waiters);
  core->waiters.clear();
  waiters.clear();
}

Timer Lifetime::own(Timer t) {
  if (core_->ended) {
    t.cancel();
    return t;
  }
  core_->own(t.state_, [](void* p) {
    auto* s = static_cast<internal::TimerState*>(p);
    s->cancelled = true;
    s->fn = nullptr;
  });
  return t;
}

Timer Lifetime::startTimer(Duration delay, Task task) { return own(loop().startTimer(delay, std::move(task))); }

Timer Lifetime::startPeriodic(Duration period, std::function<void(int64_t)> fn) {
  return own(loop().startPeriodic(period, std::move(fn)));
}

ListenerSubscription Lifetime::listen(Listenable& l, std::function<void()> fn) {
  if (core_->ended) return {};
  ListenerSubscription sub(l, std::move(fn));
  core_->own(sub.link_, [](void* p) { static_cast<ListenerSubscription::Link*>(p)->cancel(); });
  return sub;
}

}  // namespace corvane
