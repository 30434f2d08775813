#include "app/shortcuts/agent_end_prompts.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/overlay.h"

namespace corvane {
namespace {

using ui::LogicalKey;

struct EndPromptFixture {
  ui::ViewTester t{{700, 500}};
  ui::BuildContext* home = nullptr;
  std::optional<Future<void>> shown;
  ChangeNotifier swarms;
  std::optional<std::string> reason;
  int runs = 0;

  EndPromptFixture() {
    t.mount(ui::make<ui::Navigator>({.home = ui::make<ui::Builder>({.builder = [this](ui::BuildContext& c) {
                                       home = &c;
                                       return ui::SizedBox::shrink();
                                     }})}));
    t.pump();
  }
  ~EndPromptFixture() {
    t.mount(ui::SizedBox::shrink());
    t.pump();
  }
  AgentEndRequest request(std::function<Future<AgentEndResult>()> run) {
    return {.name = "fix-login",
            .machineName = "Studio",
            .protectionReason = [this] { return reason; },
            .changes = &swarms,
            .run = [this, run] {
              ++runs;
              return run();
            }};
  }
  void settle() {
    t.pump();
    t.loop().runUntilIdle();
    t.pump();
  }
  std::string status() {
    auto found = t.byKey(ui::Key("agent-end-status"));
    return found.empty() ? "" : t.textsUnder(*found.front()).front();
  }
  std::string focus() { return t.focused() ? t.focused()->debugLabel() : ""; }
  bool closed() { return shown && shown->isComplete(); }
};

TEST(AgentEndPrompts, EnterAfterOpeningCancelsAndStopsNothing) {
  EndPromptFixture f;
  f.shown = confirmDeleteAgent(*f.home, f.request([] { return Future<AgentEndResult>::ready(std::nullopt); }));
  f.settle();
  EXPECT_EQ(f.focus(), "Cancel stop");
  EXPECT_FALSE(f.t.byText("Stop Corvane").empty());
  f.t.pressKey(LogicalKey::enter());
  f.settle();
  EXPECT_TRUE(f.closed());
  EXPECT_EQ(f.runs, 0);
}

TEST(AgentEndPrompts, ConfirmRunsTheOperationAndAFailureStaysOpen) {
  for (AgentEndKind kind : {AgentEndKind::stop, AgentEndKind::remove}) {
    EndPromptFixture f;
    Completer<AgentEndResult> done;
    AgentEndRequest r = f.request([&] { return done.future(); });
    f.shown = kind == AgentEndKind::stop ? confirmDeleteAgent(*f.home, r) : confirmDeleteCorvane(*f.home, r);
    f.settle();
    const char* confirm = kind == AgentEndKind::stop ? "agent-stop-confirm" : "agent-delete-confirm";
    f.t.tap(f.t.one(f.t.byKey(ui::Key(confirm))));
    f.settle();
    EXPECT_EQ(f.runs, 1);
    EXPECT_EQ(f.status(), kind == AgentEndKind::stop ? "Stopping\u2026" : "Deleting\u2026");
    EXPECT_TRUE(f.t.byKey(ui::Key(confirm)).empty());
    EXPECT_FALSE(f.t.byText("Close").empty());
    EXPECT_EQ(f.focus(), kind == AgentEndKind::stop ? "Pending stop" : "Pending delete");
    done.complete("Stop failed: AGENT_BUSY");
    f.settle();
    EXPECT_FALSE(f.closed());
    EXPECT_EQ(f.status(), "Stop failed: AGENT_BUSY");
    EXPECT_EQ(f.focus(), kind == AgentEndKind::stop ? "Cancel stop" : "Cancel delete");
    EXPECT_FALSE(f.t.byKey(ui::Key(confirm)).empty());
  }
}

TEST(AgentEndPrompts, AStopInFlightIsAdoptedAndClosesWhenItEnds) {
  EndPromptFixture f;
  Completer<AgentEndResult> running;
  AgentEndRequest r = f.request([] { return Future<AgentEndResult>::ready(std::nullopt); });
  r.pending = running.future();
  f.shown = confirmDeleteAgent(*f.home, r);
  f.settle();
  EXPECT_EQ(f.status(), "Stopping\u2026");
  EXPECT_EQ(f.focus(), "Pending stop");
  EXPECT_FALSE(f.t.byText("Stopping continues if you close this dialog.").empty());
  running.complete(std::nullopt);
  f.settle();
  EXPECT_TRUE(f.closed());
  EXPECT_EQ(f.runs, 0);
}

TEST(AgentEndPrompts, ALeadOfAnOpenSwarmIsProtectedUntilTheProjectGoes) {
  EndPromptFixture f;
  f.reason = "fix-login is the Product Manager of project Login. Delete the project first.";
  f.shown = confirmDeleteAgent(*f.home, f.request([] { return Future<AgentEndResult>::ready(std::nullopt); }));
  f.settle();
  EXPECT_FALSE(f.t.byText(*f.reason).empty());
  EXPECT_TRUE(f.t.byText("Its panes close across tabs. Switching tabs keeps it running.").empty());
  f.t.tap(f.t.one(f.t.byKey(ui::Key("agent-stop-confirm"))));
  f.settle();
  EXPECT_EQ(f.runs, 0);
  f.reason.reset();
  f.swarms.notifyListeners();
  f.settle();
  EXPECT_FALSE(f.t.byText("Stop this corvane? Project files and saved conversation history are kept.").empty());
  f.t.tap(f.t.one(f.t.byKey(ui::Key("agent-stop-confirm"))));
  f.settle();
  EXPECT_EQ(f.runs, 1);
  EXPECT_TRUE(f.closed());
}

TEST(AgentEndPrompts, MainTexts) {
  struct Row {
    AgentEndKind kind;
    bool terminal;
    std::optional<std::string> cloud;
    std::string begins;
  };
  const Row rows[] = {
      {AgentEndKind::stop, true, std::nullopt, "End this shell"},
      {AgentEndKind::stop, false, std::nullopt, "Stop this corvane? Project files"},
      {AgentEndKind::stop, false, "fo", "Stop following this corvane here?"},
      {AgentEndKind::stop, false, "devin", "Stop this corvane? Its session goes to sleep"},
      {AgentEndKind::remove, false, std::nullopt, "Delete this corvane and its saved conversation?"},
  };
  for (const Row& r : rows) {
    AgentEndPrompt::Args a{.kind = r.kind, .request = {.terminal = r.terminal, .cloudEngine = r.cloud}};
    EXPECT_EQ(AgentEndPrompt::mainText(a, std::nullopt).rfind(r.begins, 0), 0u) << r.begins;
  }
}

}  // namespace
}  // namespace corvane
