#include "app/state/task_delivery.h"

#include <gtest/gtest.h>

#include "app/state/session_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class FakeDeliveryTerminal final : public DeliveryTerminal {
 public:
  bool acceptsInput() const override { return input; }
  bool closed() const override { return isClosed; }
  bool lostControl() const override { return lost; }
  std::vector<std::string> screenLines() const override { return lines; }
  Listenable& screen() override { return screen_; }
  Future<void> reopenWithForce() override {
    ++reopens;
    lost = false;
    return readyVoid();
  }
  Future<bool> pasteFile(const std::string& name, const std::vector<uint8_t>&) override {
    sent.push_back("file " + name);
    return Future<bool>::ready(name != "broken.png");
  }
  Future<bool> pasteText(const std::string& text) override {
    sent.push_back("text [" + text + "]");
    return Future<bool>::ready(true);
  }
  Future<bool> sendComposerText(const std::string& text) override {
    sent.push_back("compose [" + text + "]");
    return Future<bool>::ready(composerWorks);
  }
  void set(bool takesInput) {
    input = takesInput;
    notifyListeners();
  }
  void show(std::vector<std::string> screenLines) {
    lines = std::move(screenLines);
    screen_.notifyListeners();
  }

  bool input = false;
  bool isClosed = false;
  bool lost = false;
  bool composerWorks = true;
  int reopens = 0;
  std::vector<std::string> lines;
  std::vector<std::string> sent;

 private:
  ChangeNotifier screen_;
};

class FakeDeliveryHost final : public TaskDeliveryHost {
 public:
  std::optional<Agent> listedAgent(const std::string&, const std::string& agentId) const override {
    if (!agent || agent->id != agentId) return std::nullopt;
    return agent;
  }
  std::vector<DeliveryTerminalPtr> paneSessions(const std::string&, const std::string&) const override {
    return panes;
  }
  Listenable& appState() override { return app; }
  Future<std::optional<std::string>> resumeStoppedSession(const std::string& m, const std::string& a) override {
    calls.push_back("resume " + m + "/" + a);
    return Future<std::optional<std::string>>::ready(resumeRefusal);
  }
  void bringSessionForward(const std::string& m, const std::string& a) override {
    calls.push_back("forward " + m + "/" + a);
  }
  void log(const std::string& channel, bool warning, const std::string& line) override {
    logs.push_back(channel + (warning ? " warn " : " info ") + line);
  }

  std::optional<Agent> agent = testing::sessionAgent("a1");
  std::vector<DeliveryTerminalPtr> panes;
  ChangeNotifier app;
  std::vector<std::string> logs;
  std::vector<std::string> calls;
  std::optional<std::string> resumeRefusal;
};

class TaskDeliveryTest : public ::testing::Test {
 protected:
  TaskDeliveryTest() { host.panes = {terminal}; }
  ~TaskDeliveryTest() override { delivery.dispose(); }

  FakeLoop loop;
  FakeDeliveryHost host;
  std::shared_ptr<FakeDeliveryTerminal> terminal = std::make_shared<FakeDeliveryTerminal>();
  TaskDelivery delivery{loop, host};
};

TEST(CodexScreen, ReadsTheStartupState) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    CodexStartup expected;
  };
  const std::vector<Case> cases = {
      {"composer then blanks", {"Welcome", "› ", "", "  "}, CodexStartup::ready},
      {"bare composer", {"›"}, CodexStartup::ready},
      {"composer then three lines", {"›  Ask", "a", "b", "c"}, CodexStartup::ready},
      {"composer then four lines", {"›  Ask", "a", "b", "c", "d"}, CodexStartup::waiting},
      {"composer then a menu row", {"› ", "  2. Skip"}, CodexStartup::waiting},
      {"a selected menu row is no composer", {"› 1. Update now", "  2. Skip"}, CodexStartup::updating},
      {"updating", {"Updating Codex via npm"}, CodexStartup::updating},
      {"update done", {"x", "Update ran successfully! Please restart Codex."}, CodexStartup::updating},
      {"update menu on a later line", {"New version", "> 1. Update now"}, CodexStartup::updating},
      {"nothing yet", {"Loading"}, CodexStartup::waiting},
      {"empty", {}, CodexStartup::waiting},
      {"prompt mark inside a line", {"see › here"}, CodexStartup::waiting},
  };
  for (const Case& c : cases) EXPECT_EQ(codexStartup(c.lines), c.expected) << c.name;
}

TEST_F(TaskDeliveryTest, ReadyAfterSettling) {
  auto ready = delivery.readySession("m1", "a1");
  terminal->set(true);
  loop.advance(799ms);
  EXPECT_FALSE(ready.isComplete());
  loop.advance(1ms);
  ASSERT_TRUE(ready.isComplete());
  EXPECT_EQ(ready.value(), terminal);
}

TEST_F(TaskDeliveryTest, InputForLessThanTheSettleIsNotUsed) {
  auto ready = delivery.readySession("m1", "a1");
  terminal->set(true);
  loop.advance(500ms);
  terminal->set(false);
  loop.advance(500ms);
  EXPECT_FALSE(ready.isComplete());
  terminal->set(true);
  loop.advance(800ms);
  EXPECT_EQ(ready.value(), terminal);
}

TEST_F(TaskDeliveryTest, GivesUpAfterTwoMinutes) {
  host.agent->launchState = "starting";
  terminal->set(true);  // takes input, but the agent is not ready
  auto ready = delivery.readySession("m1", "a1");
  loop.advance(119s);
  EXPECT_FALSE(ready.isComplete());
  loop.advance(1s);
  ASSERT_TRUE(ready.isComplete());
  EXPECT_EQ(ready.value(), nullptr);
}

TEST_F(TaskDeliveryTest, CodexUpdateHasNoTimeLimit) {
  host.agent->engine = "codex";
  terminal->set(true);
  auto ready = delivery.readySession("m1", "a1");
  terminal->show({"Updating Codex via npm"});
  loop.advance(10min);
  EXPECT_FALSE(ready.isComplete());
  terminal->show({"›", ""});
  loop.advance(800ms);
  EXPECT_EQ(ready.value(), terminal);
}

TEST_F(TaskDeliveryTest, EndsWhenThePaneGoesOrNoLongerWanted) {
  terminal->set(true);
  auto paneGone = delivery.readySession("m1", "a1");
  host.panes.clear();
  host.app.notifyListeners();
  ASSERT_TRUE(paneGone.isComplete());
  EXPECT_EQ(paneGone.value(), nullptr);

  host.panes = {terminal};
  bool wanted = true;
  auto unwanted = delivery.readySession("m1", "a1", nullptr, [&] { return wanted; });
  wanted = false;
  host.app.notifyListeners();
  EXPECT_EQ(unwanted.value(), nullptr);

  auto closed = delivery.readySession("m1", "a1", terminal);
  terminal->isClosed = true;
  terminal->set(true);
  EXPECT_EQ(closed.value(), nullptr);
}

TEST_F(TaskDeliveryTest, TakesControlOnce) {
  terminal->lost = true;
  auto ready = delivery.readySession("m1", "a1");
  EXPECT_EQ(terminal->reopens, 1);
  terminal->lost = true;  // lost again: not fought
  terminal->set(false);
  EXPECT_EQ(terminal->reopens, 1);
  loop.advance(120s);
  EXPECT_EQ(ready.value(), nullptr);
  EXPECT_EQ(host.logs.front(), "attach info taking control of a1 to hand it its files");
}

TEST_F(TaskDeliveryTest, FilesThenTask) {
  terminal->set(true);
  auto done = delivery.deliverAttachedTask("a1", {{"a.png", {1}}, {"b.txt", {2}}}, "m1", "  ");
  loop.advance(800ms);
  loop.runUntilIdle();
  ASSERT_TRUE(done.isComplete());
  EXPECT_EQ(done.value(), std::nullopt);
  EXPECT_EQ(terminal->sent, (std::vector<std::string>{"file a.png", "text [ ]", "file b.txt", "text [ ]"}));

  terminal->sent.clear();
  auto task = delivery.deliverAttachedTask("a1", {{"a.png", {1}}}, "m1", " Fix it ");
  loop.advance(800ms);
  loop.runUntilIdle();
  EXPECT_EQ(task.value(), std::nullopt);
  EXPECT_EQ(terminal->sent.back(), "compose [ Fix it ]");
}

TEST_F(TaskDeliveryTest, DeliveryFailures) {
  struct Case {
    const char* name;
    std::vector<DeliveryFile> files;
    std::function<void(FakeDeliveryTerminal&, bool& wanted)> setUp;
    std::function<void(bool& wanted)> afterReady;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"never ready", {{"a.png", {}}}, [](auto& t, bool&) { t.input = false; }, [](bool&) {},
       "The corvane did not open in time. Attach the files in its pane."},
      {"file refused", {{"a.png", {}}, {"broken.png", {}}}, [](auto&, bool&) {}, [](bool&) {},
       "Could not attach broken.png. Attach it in the pane."},
      {"composer fails", {}, [](auto& t, bool&) { t.composerWorks = false; }, [](bool&) {},
       "The files are attached, but the task was not sent."},
      {"not wanted any more", {{"a.png", {}}}, [](auto&, bool&) {}, [](bool& w) { w = false; },
       "Attachment delivery stopped."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = std::make_shared<FakeDeliveryTerminal>();
    t->input = true;
    bool wanted = true;
    c.setUp(*t, wanted);
    host.panes = {t};
    auto done = delivery.deliverAttachedTask("a1", c.files, "m1", "task", t, [&] { return wanted; });
    loop.advance(799ms);
    c.afterReady(wanted);
    loop.advance(121s);
    loop.runUntilIdle();
    ASSERT_TRUE(done.isComplete());
    EXPECT_EQ(done.value(), c.expected);
  }
}

TEST_F(TaskDeliveryTest, DeliverTaskSentences) {
  terminal->set(true);
  bool wanted = true;
  auto sent = delivery.deliverTask("a1", "m1", [&] { return wanted; }, "hello");
  loop.advance(800ms);
  loop.runUntilIdle();
  EXPECT_EQ(sent.value(), std::nullopt);
  EXPECT_EQ(terminal->sent.back(), "compose [hello]");

  terminal->composerWorks = false;
  auto failed = delivery.deliverTask("a1", "m1", nullptr, "hello");
  loop.advance(800ms);
  loop.runUntilIdle();
  EXPECT_EQ(failed.value(), "The task did not reach the corvane. Send it from its pane.");

  host.panes.clear();
  auto never = delivery.deliverTask("a1", "m1", nullptr, "hello");
  loop.advance(120s);
  loop.runUntilIdle();
  EXPECT_EQ(never.value(), "The corvane did not open in time. Nothing was sent.");
  EXPECT_EQ(host.logs.back(), "route warn a1 never took input");
}

TEST_F(TaskDeliveryTest, SendTaskToSessionResumesBringsForwardThenDelivers) {
  terminal->set(true);
  auto sent = delivery.sendTaskToSession("m1", "a1", "hello", nullptr);
  loop.advance(800ms);
  loop.runUntilIdle();
  EXPECT_EQ(sent.value(), std::nullopt);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"resume m1/a1", "forward m1/a1"}));
  EXPECT_EQ(terminal->sent.back(), "compose [hello]");

  host.calls.clear();
  auto unwanted = delivery.sendTaskToSession("m1", "a1", "hello", [] { return false; });
  host.resumeRefusal = "The corvane could not resume.";
  auto refused = delivery.sendTaskToSession("m1", "a1", "hello", nullptr);
  loop.runUntilIdle();
  EXPECT_EQ(unwanted.value(), "Nothing was sent.");
  EXPECT_EQ(refused.value(), "The corvane could not resume.");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"resume m1/a1", "resume m1/a1"}));  // never brought forward
}

}  // namespace
}  // namespace corvane
