// The base of controllers: a ChangeNotifier whose timers, subscriptions,
// awaited futures and handed-out callbacks end with it (lifetime.h).
//
//   class Sessions final : public Controller {
//    public:
//     Future<void> refresh() {
//       auto listing = api_.listSessions();
//       auto rows = co_await guard(std::move(listing));  // not resumed once disposed
//       rows_ = std::move(rows);
//       notifyListeners();
//     }
//     void start() { poll_ = startPeriodic(30s, [this](int64_t) { refresh().ignore(); }); }
//    private:
//     Timer poll_;
//   };
//
// After dispose() nothing of the controller's fires, resumes or notifies.
// Destroying it without dispose() ends the lifetime too, but only after the
// derived members are gone: coroutines destroyed then must not touch them
// from their locals' destructors. Owners call dispose() first.
#pragma once

#include "ui/foundation/change_notifier.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

class Controller : public ChangeNotifier {
 public:
  Controller() = default;
  explicit Controller(Loop& loop) : lifetime_(loop) {}

  // Ends the lifetime, then drops the listeners. May be called from inside
  // the controller's own callbacks and coroutines.
  void dispose() override;

 protected:
  Lifetime& lifetime() { return lifetime_; }
  Timer startTimer(Duration delay, Task task) { return lifetime_.startTimer(delay, std::move(task)); }
  Timer startPeriodic(Duration period, std::function<void(int64_t periods)> fn) {
    return lifetime_.startPeriodic(period, std::move(fn));
  }
  ListenerSubscription listen(Listenable& l, std::function<void()> fn) { return lifetime_.listen(l, std::move(fn)); }
  template <class T>
  Guarded<T> guard(Future<T> f) const {
    return lifetime_.guard(std::move(f));
  }
  template <class F>
  auto guard(F fn) const {
    return lifetime_.guard(std::move(fn));
  }
  template <class F, class R>
  auto guard(F fn, R otherwise) const {
    return lifetime_.guard(std::move(fn), std::move(otherwise));
  }

 private:
  Lifetime lifetime_;
};

}  // namespace corvane
