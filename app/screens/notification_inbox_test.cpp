#include "app/screens/notification_inbox.h"

#include <gtest/gtest.h>

#include "app/state/agents_test_support.h"
#include "ui/foundation/change_notifier.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;

InboxNotification inboxPanelRow(const std::string& agentId, std::optional<std::string> unavailable = std::nullopt) {
  return InboxNotification{.machineId = "m",
                           .agentId = agentId,
                           .title = "Agent " + agentId,
                           .detail = "Studio",
                           .kind = AlertKind::done,
                           .unavailable = std::move(unavailable)};
}

struct InboxScene {
  InboxScene() {
    tester.mount(make<Align>(
        {.alignment = Alignment::topLeft(),
         .child = make<NotificationInbox>(
             {.inbox = [this] { return rows; },
              .sources = {&changes},
              .open =
                  [this](InboxNotification n) {
                    opened.push_back(n.id());
                    pending = Completer<bool>();
                    return pending.future();
                  },
              .close = [this] { ++closes; }})}));
    tester.pump();
    tester.pump();
  }
  ~InboxScene() {
    if (!pending.isCompleted()) pending.complete(false);
    tester.pump();
  }
  void press(LogicalKey k) {
    tester.pressKey(k);
    tester.pump();
  }
  void change(std::vector<InboxNotification> next) {
    rows = std::move(next);
    changes.notifyListeners();
    tester.pump();
  }
  void finish(bool result) {
    pending.complete(result);
    tester.pump();
  }

  ViewTester tester{{600, 700}};
  std::vector<InboxNotification> rows = {inboxPanelRow("a"), inboxPanelRow("b"), inboxPanelRow("c")};
  ChangeNotifier changes;
  std::vector<std::string> opened;
  Completer<bool> pending;
  int closes = 0;
};

TEST(NotificationInboxPanel, ArrowsSelectAndEnterOpensThenCloses) {
  InboxScene s;
  s.pending.complete(false);
  s.press(LogicalKey::enter());  // nothing selected: nothing opens
  EXPECT_TRUE(s.opened.empty());
  s.press(LogicalKey::arrowUp());  // last
  s.press(LogicalKey::arrowDown());  // stays on the last
  s.press(LogicalKey::enter());
  ASSERT_EQ(s.opened, (std::vector<std::string>{"m/c"}));
  s.press(LogicalKey::arrowUp());  // ignored while opening
  s.finish(true);
  EXPECT_EQ(s.closes, 1);
  s.press(LogicalKey::enter());
  EXPECT_EQ(s.opened, (std::vector<std::string>{"m/c", "m/c"}));
}

TEST(NotificationInboxPanel, AFailedOpenShowsTheErrorAndTheNextOpenClearsIt) {
  InboxScene s;
  s.pending.complete(false);
  s.press(LogicalKey::arrowDown());
  s.press(LogicalKey::enter());
  s.finish(false);
  EXPECT_EQ(s.closes, 0);
  EXPECT_EQ(s.tester.byText(kInboxOpenFailed).size(), 1u);
  s.press(LogicalKey::enter());
  EXPECT_TRUE(s.tester.byText(kInboxOpenFailed).empty());
  s.finish(true);
}

TEST(NotificationInboxPanel, RowsStayInPlaceAndAVanishedSelectionClears) {
  InboxScene s;
  s.pending.complete(false);
  s.press(LogicalKey::arrowDown());  // a
  s.change({inboxPanelRow("new"), inboxPanelRow("b"), inboxPanelRow("c")});
  EXPECT_GT(s.tester.rectOf(s.tester.one(s.tester.byText("Agent new"))).top,
            s.tester.rectOf(s.tester.one(s.tester.byText("Agent c"))).top);
  s.press(LogicalKey::arrowDown());  // the selection cleared: the first row again
  s.press(LogicalKey::enter());
  EXPECT_EQ(s.opened, (std::vector<std::string>{"m/b"}));
  s.finish(true);
}

TEST(NotificationInboxPanel, UnavailableRowsDoNotOpenAndEmptyListSaysSo) {
  InboxScene s;
  s.pending.complete(false);
  s.change({inboxPanelRow("a", "Offline")});
  s.press(LogicalKey::arrowDown());
  s.press(LogicalKey::enter());
  EXPECT_TRUE(s.opened.empty());
  s.change({});
  EXPECT_EQ(s.tester.byText("No notifications").size(), 1u);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

class InboxOpenTest : public corvane::testing::AgentsFixture {};

TEST_F(InboxOpenTest, MarksReadOnlyWhenNothingNewerArrivedWhileOpening) {
  struct Case {
    bool finishesAgain;
    bool opened;
    bool staysUnread;
  } cases[] = {{false, true, false}, {true, true, true}, {false, false, true}};
  for (const Case& c : cases) {
    agents().unread().mark("own", "a1", AlertKind::done);
    Completer<bool> opening;
    InboxNotification n{.machineId = "own", .agentId = "a1", .title = "A", .detail = "Studio"};
    Future<bool> done = openInboxNotification(agents(), n, [&opening](const std::string&, const std::string&) {
      return opening.future();
    });
    if (c.finishesAgain) agents().unread().mark("own", "a1", AlertKind::done);
    opening.complete(c.opened);
    loop.runUntilIdle();
    ASSERT_TRUE(done.isComplete());
    EXPECT_EQ(done.value(), c.opened);
    EXPECT_EQ(agents().unread().kindFor("own", "a1").has_value(), c.staysUnread) << c.finishesAgain << c.opened;
    agents().unread().clear("own", "a1");
  }
}

}  // namespace
}  // namespace corvane
