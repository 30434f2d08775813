// The span during which an object's asynchronous work may reach it. Timers,
// listener subscriptions, awaited futures and callbacks handed to others go
// through the object's Lifetime; once it ends (dispose, or destruction)
// none of them fires, notifies or resumes again.
//
//   Lifetime life;                                   // a member, or Controller's
//   refresh_ = life.startTimer(5s, [this] { ... });  // cancelled when it ends
//   sub_ = life.listen(model, [this] { ... });        // removed when it ends
//   auto reply = co_await life.guard(conn.request(type));  // see below
//   binding.addPostFrameCallback(life.guard([this] { ... }));
//
// An awaited guard() forwards the future's value or failure while the
// lifetime lasts. When the lifetime ends first, the waiting coroutine is
// destroyed without resuming (as when a future is abandoned): its locals
// are destroyed, and whatever awaits that coroutine is destroyed in turn.
// Awaiting a guard() after the end destroys the coroutine at once.
//
// end() may be called from inside any of these (a timer, a listener, a
// guarded callback, or a coroutine that was resumed by a guard()). Loop
// thread only.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/foundation/change_notifier.h"
#include "ui/foundation/future.h"

namespace corvane {

namespace internal {

struct LifetimeCore {
  bool ended = false;
  uint64_t nextWaiter = 0;
  std::map<uint64_t, std::unique_ptr<ResumeToken>> waiters;
  // Timers and subscriptions to cancel at the end; expired ones are pruned.
  struct Owned {
    std::weak_ptr<void> target;
    void (*cancel)(void* target);
  };
  std::vector<Owned> owned;
  size_t pruneAt = 16;
  void own(std::weak_ptr<void> target, void (*cancel)(void*));
};

bool lifetimeEnded(const std::weak_ptr<LifetimeCore>& core);
// Parks `h` until `source` completes; resumes it then only if the lifetime
// still lasts. Destroys `h` when the lifetime has ended or ends first.
void awaitGuarded(const std::weak_ptr<LifetimeCore>& core, StateBase& source, std::coroutine_handle<> h);

}  // namespace internal

// Awaitable form of a future guarded by a Lifetime; see lifetime.h.
template <class T>
class [[nodiscard]] Guarded {
 public:
  Guarded(std::weak_ptr<internal::LifetimeCore> core, Future<T> f) : core_(std::move(core)), future_(std::move(f)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) { internal::awaitGuarded(core_, *future_.state(), h); }
  T await_resume() { return future_.state()->take(); }

 private:
  std::weak_ptr<internal::LifetimeCore> core_;
  Future<T> future_;
};

class Lifetime {
 public:
  // Timers go to the loop given, or to the current loop when they start.
  Lifetime() = default;
  explicit Lifetime(Loop& loop) : loop_(&loop) {}
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  ~Lifetime() { end(); }

  bool ended() const { return core_->ended; }
  // Cancels the timers and subscriptions and destroys the coroutines waiting
  // on guarded futures. Idempotent.
  void end();

  // As Loop::startTimer / startPeriodic (dropping the handle cancels), and
  // cancelled when the lifetime ends, also when detached.
  Timer startTimer(Duration delay, Task task);
  Timer startPeriodic(Duration period, std::function<void(int64_t periods)> fn);
  // As ListenerSubscription, and removed when the lifetime ends.
  ListenerSubscription listen(Listenable& l, std::function<void()> fn);

  // co_await guard(f): the value or failure of `f` while the lifetime lasts.
  template <class T>
  Guarded<T> guard(Future<T> f) const {
    if (!f.valid()) throw std::logic_error("guarding an empty future");
    return Guarded<T>(core_, std::move(f));
  }
  // A callback that calls `fn` while the lifetime lasts and does nothing
  // afterwards.
  template <class F>
  auto guard(F fn) const {
    return [core = std::weak_ptr<internal::LifetimeCore>(core_), fn = std::move(fn)](auto&&... args) mutable {
      if (!internal::lifetimeEnded(core)) fn(std::forward<decltype(args)>(args)...);
    };
  }
  // A callback that returns `fn`'s result while the lifetime lasts and
  // `otherwise` afterwards.
  template <class F, class R>
  auto guard(F fn, R otherwise) const {
    return [core = std::weak_ptr<internal::LifetimeCore>(core_), fn = std::move(fn),
            otherwise = std::move(otherwise)](auto&&... args) mutable -> R {
      if (internal::lifetimeEnded(core)) return otherwise;
      return fn(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  Loop& loop() const { return loop_ ? *loop_ : Loop::current(); }
  Timer own(Timer t);

  Loop* loop_ = nullptr;
  std::shared_ptr<internal::LifetimeCore> core_ = std::make_shared<internal::LifetimeCore>();
};

}  // namespace corvane
