#include "ui/foundation/controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/foundation/async.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

class Probe final : public Controller {
 public:
  using Controller::Controller;
  using Controller::guard;
  using Controller::listen;
  using Controller::startPeriodic;
  using Controller::startTimer;
  int reached = 0;
};

// Sets a flag when destroyed: tells a destroyed coroutine frame from a leaked one.
struct Witness {
  bool* destroyed;
  ~Witness() { *destroyed = true; }
};

// Each case arms one kind of work. The same work reaches the controller when
// it lives, and never once it is disposed.
struct Work {
  Probe& probe;
  ChangeNotifier& source;
  Completer<int>& reply;
  Timer timer;
  ListenerSubscription sub;
  std::optional<Future<void>> task;
};

struct Case {
  const char* name;
  void (*arm)(Work& w);
};

const Case kCases[] = {
    {"timer", [](Work& w) { w.timer = w.probe.startTimer(1s, [&p = w.probe] { ++p.reached; }); }},
    {"detached timer", [](Work& w) { w.probe.startTimer(1s, [&p = w.probe] { ++p.reached; }).detach(); }},
    {"periodic timer",
     [](Work& w) { w.timer = w.probe.startPeriodic(1s, [&p = w.probe](int64_t) { ++p.reached; }); }},
    {"listener", [](Work& w) { w.sub = w.probe.listen(w.source, [&p = w.probe] { ++p.reached; }); }},
    {"guarded callback", [](Work& w) { w.sub = ListenerSubscription(w.source, w.probe.guard([&p = w.probe] { ++p.reached; })); }},
    {"awaited future",
     [](Work& w) {
       w.task = [](Probe& p, Future<int> f) -> Future<void> {
         p.reached += co_await p.guard(std::move(f));
       }(w.probe, w.reply.future());
     }},
};

void runCase(const Case& c, bool dispose) {
  FakeLoop loop;
  Probe probe(loop);
  ChangeNotifier source;
  Completer<int> reply;
  Work w{probe, source, reply, {}, {}, {}};
  c.arm(w);
  if (dispose) probe.dispose();
  source.notifyListeners();
  reply.complete(1);
  loop.advance(5s);
  if (dispose) {
    EXPECT_EQ(probe.reached, 0);
  } else {
    EXPECT_GT(probe.reached, 0);
  }
}

TEST(Controller, WorkReachesALiveController) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    runCase(c, false);
  }
}

TEST(Controller, WorkNeverReachesADisposedController) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    runCase(c, true);
  }
}

TEST(Controller, DisposeFromInsideItsOwnCallbacks) {
  struct Trigger {
    const char* name;
    void (*arm)(Work& w, std::function<void()> inside);
  };
  const Trigger triggers[] = {
      {"timer", [](Work& w, std::function<void()> in) { w.timer = w.probe.startTimer(1s, std::move(in)); }},
      {"periodic timer",
       [](Work& w, std::function<void()> in) {
         w.timer = w.probe.startPeriodic(1s, [in = std::move(in)](int64_t) { in(); });
       }},
      {"listener", [](Work& w, std::function<void()> in) { w.sub = w.probe.listen(w.source, std::move(in)); }},
      {"awaiting coroutine",
       [](Work& w, std::function<void()> in) {
         w.task = [](Probe& p, Future<int> f, std::function<void()> in) -> Future<void> {
           co_await p.guard(std::move(f));
           in();
         }(w.probe, w.reply.future(), std::move(in));
       }},
  };
  for (const auto& t : triggers) {
    SCOPED_TRACE(t.name);
    FakeLoop loop;
    Probe probe(loop);
    ChangeNotifier source;
    Completer<int> reply;
    Completer<int> other;
    Work w{probe, source, reply, {}, {}, {}};
    // Work of the same controller still pending when it disposes itself.
    Timer later = probe.startPeriodic(2s, [&](int64_t) { ++probe.reached; });
    auto pending = [](Probe& p, Future<int> f) -> Future<void> { p.reached += co_await p.guard(std::move(f)); }(
        probe, other.future());
    int disposals = 0;
    t.arm(w, [&] {
      ++disposals;
      probe.dispose();
    });
    source.notifyListeners();
    reply.complete(1);
    loop.advance(1s);
    other.complete(1);
    source.notifyListeners();
    loop.advance(5s);
    EXPECT_EQ(disposals, 1);
    EXPECT_EQ(probe.reached, 0);
    EXPECT_TRUE(probe.isDisposed());
  }
}

TEST(Lifetime, GuardForwardsValueAndFailureWhileAlive) {
  FakeLoop loop;
  Lifetime life;
  Completer<std::unique_ptr<int>> value;
  Completer<int> failure;
  std::unique_ptr<int> got;
  std::string caught;
  auto takeBody = [&]() -> Future<void> { got = co_await life.guard(value.future()); };
  auto failBody = [&]() -> Future<void> {
    try {
      co_await life.guard(failure.future());
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  };
  auto take = takeBody();
  auto fail = failBody();
  value.complete(std::make_unique<int>(7));
  failure.fail(std::runtime_error("refused"));
  loop.runUntilIdle();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 7);
  EXPECT_EQ(caught, "refused");
  EXPECT_TRUE(take.isComplete());
  EXPECT_TRUE(fail.isComplete());
}

TEST(Lifetime, EndingDestroysWaitingCoroutinesAndTheirCallers) {
  FakeLoop loop;
  auto life = std::make_unique<Lifetime>();
  Completer<int> reply;
  bool frameGone = false;
  bool callerResumed = false;
  auto inner = [&]() -> Future<int> {
    Witness w{&frameGone};
    co_return co_await life->guard(reply.future());
  };
  auto outerBody = [&]() -> Future<void> {
    co_await inner();
    callerResumed = true;
  };
  auto outer = outerBody();
  EXPECT_FALSE(frameGone);
  life.reset();  // ends it, as dispose() does
  EXPECT_TRUE(frameGone);
  reply.complete(1);
  loop.runUntilIdle();
  EXPECT_FALSE(callerResumed);
  EXPECT_FALSE(outer.isComplete());
}

TEST(Lifetime, EndingBetweenCompletionAndResumeStillWins) {
  FakeLoop loop;
  Lifetime life;
  Completer<int> reply;
  bool resumed = false;
  auto body = [&]() -> Future<void> {
    co_await life.guard(reply.future());
    resumed = true;
  };
  auto task = body();
  reply.complete(1);  // the resumption is queued, not run
  life.end();
  loop.runUntilIdle();
  EXPECT_FALSE(resumed);
}

TEST(Lifetime, AwaitingAGuardAfterTheEndDestroysTheCoroutine) {
  FakeLoop loop;
  Lifetime life;
  life.end();
  bool frameGone = false;
  bool resumed = false;
  auto body = [&]() -> Future<void> {
    Witness w{&frameGone};
    co_await life.guard(readyVoid());
    resumed = true;
  };
  auto task = body();
  loop.runUntilIdle();
  EXPECT_TRUE(frameGone);
  EXPECT_FALSE(resumed);
}

TEST(Lifetime, AbandonedSourceFreesTheWaitingCoroutine) {
  FakeLoop loop;
  Lifetime life;
  bool frameGone = false;
  auto reply = std::make_unique<Completer<int>>();
  auto body = [&](Future<int> f) -> Future<void> {
    Witness w{&frameGone};
    co_await life.guard(std::move(f));
  };
  auto task = body(reply->future());
  reply.reset();
  loop.runUntilIdle();
  EXPECT_TRUE(frameGone);
  EXPECT_FALSE(life.ended());
}

TEST(Lifetime, GuardedCallbackReturnsTheFallbackOnceEnded) {
  Lifetime life;
  auto answer = life.guard([](int x) { return x * 2; }, -1);
  EXPECT_EQ(answer(4), 8);
  life.end();
  EXPECT_EQ(answer(4), -1);
}

TEST(Lifetime, SubscriptionSurvivesItsListenable) {
  FakeLoop loop;
  Lifetime life;
  int calls = 0;
  auto source = std::make_unique<ChangeNotifier>();
  ListenerSubscription sub = life.listen(*source, [&] { ++calls; });
  source->notifyListeners();
  source.reset();
  life.end();  // removes nothing from a listenable that is gone
  sub.cancel();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace corvane
