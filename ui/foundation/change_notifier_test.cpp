#include <gtest/gtest.h>

#include "ui/foundation/change_notifier.h"

namespace corvane {
namespace {

TEST(ChangeNotifier, ListenerRemovedDuringNotificationIsSkipped) {
  ChangeNotifier n;
  std::vector<int> calls;
  ListenerId second = 0;
  n.addListener([&] {
    calls.push_back(1);
    n.removeListener(second);
  });
  second = n.addListener([&] { calls.push_back(2); });
  n.notifyListeners();
  n.notifyListeners();
  EXPECT_EQ(calls, (std::vector<int>{1, 1}));
}

TEST(ChangeNotifier, ListenerAddedDuringNotificationWaitsForTheNextOne) {
  ChangeNotifier n;
  int late = 0;
  bool added = false;
  n.addListener([&] {
    if (!added) {
      added = true;
      n.addListener([&] { ++late; });
    }
  });
  n.notifyListeners();
  EXPECT_EQ(late, 0);
  n.notifyListeners();
  EXPECT_EQ(late, 1);
}

TEST(ChangeNotifier, ListenerMayRemoveItself) {
  ChangeNotifier n;
  int calls = 0;
  ListenerId self = 0;
  self = n.addListener([&] {
    ++calls;
    n.removeListener(self);
  });
  n.notifyListeners();
  n.notifyListeners();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(n.hasListeners());
}

TEST(ChangeNotifier, ListenerMayDestroyTheNotifier) {
  auto n = std::make_unique<ChangeNotifier>();
  int after = 0;
  n->addListener([&] { n.reset(); });
  n->addListener([&] { ++after; });
  n->notifyListeners();
  EXPECT_EQ(after, 0);
}

TEST(ValueNotifier, NotifiesOnlyOnChange) {
  ValueNotifier<int> v(1);
  int calls = 0;
  v.addListener([&] { ++calls; });
  v.setValue(1);
  v.setValue(2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(v.value(), 2);
}

TEST(ListenerSubscription, RemovesOnDestructionAndSurvivesTheNotifier) {
  auto n = std::make_unique<ChangeNotifier>();
  int calls = 0;
  {
    ListenerSubscription s(*n, [&] { ++calls; });
    n->notifyListeners();
  }
  n->notifyListeners();
  EXPECT_EQ(calls, 1);
  ListenerSubscription outlives(*n, [] {});
  n.reset();
}

}  // namespace
}  // namespace corvane
