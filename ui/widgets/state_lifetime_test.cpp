#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"

namespace corvane::ui {
namespace {

// What a state's work may reach, and the sources that set it off.
struct Env {
  ChangeNotifier source;
  Completer<int> reply;
  int reached = 0;
};

using Arm = void (*)(State& s, Env& env);

class Worker final : public StatefulView {
 public:
  Worker(Arm arm, Env* env) : arm(arm), env(env) {}
  std::unique_ptr<State> createState() const override;
  Arm arm;
  Env* env;
};

class WorkerState final : public ViewState<Worker> {
 public:
  void initState() override { view().arm(*this, *view().env); }
  ViewPtr build(BuildContext&) override { return make<SizedBox>({}); }
  Timer timer;
  ListenerSubscription sub;
  std::optional<Future<void>> task;
};

std::unique_ptr<State> Worker::createState() const { return std::make_unique<WorkerState>(); }

WorkerState& worker(State& s) { return static_cast<WorkerState&>(s); }

struct Case {
  const char* name;
  Arm arm;
};

const Case kCases[] = {
    {"timer", [](State& s, Env& e) { worker(s).timer = s.lifetime().startTimer(1s, [&e] { ++e.reached; }); }},
    {"periodic timer",
     [](State& s, Env& e) { worker(s).timer = s.lifetime().startPeriodic(1s, [&e](int64_t) { ++e.reached; }); }},
    {"listener", [](State& s, Env& e) { worker(s).sub = s.lifetime().listen(e.source, [&e] { ++e.reached; }); }},
    {"awaited future",
     [](State& s, Env& e) {
       worker(s).task = [](Lifetime& life, Env& e) -> Future<void> {
         auto replying = e.reply.future();
         e.reached += co_await life.guard(std::move(replying));
       }(s.lifetime(), e);
     }},
};

TEST(StateLifetime, WorkReachesAMountedStateAndNeverADisposedOne) {
  for (bool dispose : {false, true}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (dispose ? ", disposed" : ", mounted"));
      Env env;
      ViewTester t({100, 100});
      t.mount(std::make_shared<Worker>(c.arm, &env));
      if (dispose) {
        t.binding().runApp(make<SizedBox>({}));
        t.pump();
      }
      env.source.notifyListeners();
      env.reply.complete(1);
      t.pump(5s);
      if (dispose) {
        EXPECT_EQ(env.reached, 0);
      } else {
        EXPECT_GT(env.reached, 0);
      }
    }
  }
}

}  // namespace
}  // namespace corvane::ui
