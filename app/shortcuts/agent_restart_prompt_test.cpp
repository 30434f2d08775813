#include "app/shortcuts/agent_restart_prompt.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"

namespace corvane {
namespace {

using ui::LogicalKey;

// The application state's side: one attempt per agent; a send while the
// attempt is unconfirmed asks for its status instead of restarting.
struct FakeRestarts {
  int restarts = 0, checks = 0;
  std::string engine = "claude";
  PromptRestartAttempt current{.name = "fix-login", .engine = "claude"};
  std::optional<Completer<PromptRestartResult>> pending;

  AgentRestartHost host() {
    return {.machineName = "Studio",
            .attempt = [this] { return current; },
            .restart =
                [this] {
                  current.sent ? ++checks : ++restarts;
                  current.sent = true;
                  pending.emplace();
                  current.inFlight = pending->future();
                  return pending->future();
                },
            .discard =
                [this] {
                  if (current.inFlight) return false;
                  current = {.name = "fix-login", .engine = engine};
                  return true;
                }};
  }
  // `unconfirmed`: the daemon's answer left it open whether it restarted.
  void answer(PromptRestartResult r, bool unconfirmed = false) {
    current.inFlight.reset();
    current.lastResult = r;
    current.sent = unconfirmed;
    pending->complete(r);
  }
};

struct RestartFixture {
  ui::ViewTester t{{700, 500}};
  ui::BuildContext* home = nullptr;
  std::optional<Future<void>> shown;
  FakeRestarts fake;

  RestartFixture() {
    t.mount(ui::make<ui::Navigator>({.home = ui::make<ui::Builder>({.builder = [this](ui::BuildContext& c) {
                                       home = &c;
                                       return ui::SizedBox::shrink();
                                     }})}));
    t.pump();
  }
  ~RestartFixture() {
    t.mount(ui::SizedBox::shrink());
    t.pump();
  }
  void open() {
    shown = restartCorvane(*home, fake.host());
    settle();
  }
  void settle() {
    t.pump();
    t.loop().runUntilIdle();
    t.pump();
  }
  bool has(const std::string& key) { return !t.byKey(ui::Key(key)).empty(); }
  void tap(const std::string& key) {
    t.tap(t.one(t.byKey(ui::Key(key))));
    settle();
  }
  std::string status() {
    auto found = t.byKey(ui::Key("agent-restart-status"));
    return found.empty() ? "" : t.textsUnder(*found.front()).front();
  }
  bool closed() { return shown && shown->isComplete(); }
};

TEST(AgentRestartPrompt, OpeningRestartsAndAResumedRestartCloses) {
  RestartFixture f;
  f.open();
  EXPECT_EQ(f.fake.restarts, 1);
  EXPECT_EQ(f.status(), "Restarting\u2026");
  EXPECT_FALSE(f.t.byText("Restart continues if you close this dialog.").empty());
  f.fake.answer({});
  f.settle();
  EXPECT_TRUE(f.closed());
}

TEST(AgentRestartPrompt, ANewConversationStaysOpenWithCloseAlone) {
  RestartFixture f;
  f.open();
  f.fake.answer({.resumed = false});
  f.settle();
  ASSERT_FALSE(f.closed());
  EXPECT_FALSE(f.t.byText("Started a new conversation. The previous conversation could not be resumed.").empty());
  EXPECT_FALSE(f.has("agent-restart-retry"));
  ASSERT_TRUE(f.has("agent-restart-close"));
  EXPECT_EQ(f.t.announcements().back(), "Restarted with a new conversation.");
  f.t.pressKey(LogicalKey::enter());  // the status node: close-only closes
  f.settle();
  EXPECT_TRUE(f.closed());
}

TEST(AgentRestartPrompt, ATerminalWithoutAConversationCloses) {
  RestartFixture f;
  f.fake.current.engine = "terminal";
  f.open();
  EXPECT_FALSE(f.t.byText("Restart Terminal").empty());
  f.fake.answer({.resumed = false});
  f.settle();
  EXPECT_TRUE(f.closed());
}

TEST(AgentRestartPrompt, AnUnconfirmedRestartIsCheckedNotSentAgain) {
  RestartFixture f;
  f.open();
  f.fake.answer({.message = "The daemon did not answer in time."}, /*unconfirmed=*/true);
  f.settle();
  EXPECT_EQ(f.status(), "Restart not confirmed.");
  ASSERT_TRUE(f.has("restart-again"));
  EXPECT_FALSE(f.t.byText("Check status").empty());
  f.tap("agent-restart-retry");
  EXPECT_EQ(f.fake.restarts, 1);
  EXPECT_EQ(f.fake.checks, 1);
  f.fake.answer({.message = "Still not known."}, true);
  f.settle();
  // Another attempt: asked first, Escape backs out, Restart sends anew.
  f.tap("restart-again");
  EXPECT_EQ(f.status(), "May have already restarted.");
  EXPECT_EQ(f.t.focused()->debugLabel(), "Cancel another restart");
  f.t.pressKey(LogicalKey::escape());
  f.settle();
  EXPECT_FALSE(f.closed());
  EXPECT_EQ(f.status(), "Restart not confirmed.");
  f.tap("restart-again");
  f.tap("restart-again-confirm");
  EXPECT_EQ(f.fake.restarts, 2);
  EXPECT_EQ(f.status(), "Restarting\u2026");
  f.fake.answer({});
  f.settle();
  EXPECT_TRUE(f.closed());
}

TEST(AgentRestartPrompt, ReopeningWhileRestartingWaitsForTheSameRequest) {
  RestartFixture f;
  f.open();
  f.tap("agent-restart-close");
  ASSERT_TRUE(f.closed());
  f.open();
  EXPECT_EQ(f.fake.restarts, 1);
  EXPECT_EQ(f.fake.checks, 0);
  EXPECT_EQ(f.status(), "Restarting\u2026");
  f.fake.answer({});
  f.settle();
  EXPECT_TRUE(f.closed());
}

TEST(AgentRestartPrompt, ARefusalOffersOnlyClose) {
  RestartFixture f;
  f.open();
  f.fake.answer({.message = "The corvane is stopping.", .retryable = false});
  f.settle();
  EXPECT_FALSE(f.t.byText("The corvane is stopping.").empty());
  EXPECT_FALSE(f.has("agent-restart-retry"));
  EXPECT_FALSE(f.has("restart-again"));
  EXPECT_EQ(f.status(), "");
}

}  // namespace
}  // namespace corvane
