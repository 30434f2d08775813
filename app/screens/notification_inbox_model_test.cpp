#include "app/screens/notification_inbox_model.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace corvane {
namespace {

Agent inboxTestAgent(const std::string& id, const std::string& status = "active") {
  Agent a;
  a.id = id;
  a.name = "Agent " + id;
  a.status = status;
  a.terminalAvailable = true;
  return a;
}

// One connected machine "m1" ("Studio") with agents a1..a3 (a3 stopped),
// questions by agent id and a set of read questions.
struct InboxFixture {
  std::vector<SessionMachine> machines;
  AgentUnread unread{std::string("0123456789abcdef01234567")};
  std::map<std::string, std::string> questions;  // agent id -> request id
  std::set<std::string> readQuestions;

  InboxFixture() {
    auto state = std::make_shared<AgentMachineState>("m1");
    state->setAgents({inboxTestAgent("a1"), inboxTestAgent("a2"), inboxTestAgent("a3", "stopped")});
    SessionMachine m{.id = "m1", .state = state};
    m.facts.displayName = "Studio";
    m.facts.connected = true;
    m.projectOf = [](const std::string& agentId) -> std::optional<AgentProject> {
      if (agentId != "a1") return std::nullopt;
      AgentProject p;
      p.name = "web";
      p.cwd = "/src/web";
      p.branch = "main";
      return p;
    };
    machines.push_back(std::move(m));
  }

  NotificationInboxSource source() {
    NotificationInboxSource src{.machines = &machines, .unread = &unread};
    for (const Agent& a : machines[0].state->agents()) {
      CorvaneSession s;
      s.machine = &machines[0];
      s.agent = std::make_shared<Agent>(a);
      s.question = questionOf("m1", a.id);
      src.sessions.push_back(std::move(s));
    }
    src.questionFor = [this](const std::string& m, const std::string& a) { return questionOf(m, a); };
    src.questionNotificationRead = [this](const std::string&, const std::string& a) {
      return readQuestions.contains(a);
    };
    return src;
  }

  std::optional<PendingQuestion> questionOf(const std::string& machineId, const std::string& agentId) const {
    auto it = questions.find(agentId);
    if (machineId != "m1" || it == questions.end()) return std::nullopt;
    PendingQuestion q;
    q.machineId = machineId;
    q.agentId = agentId;
    q.requestId = it->second;
    q.text = "Go on?";
    return q;
  }
};

std::vector<std::string> inboxIds(const std::vector<InboxNotification>& rows) {
  std::vector<std::string> ids;
  for (const InboxNotification& n : rows) ids.push_back(n.id());
  return ids;
}

TEST(NotificationInbox, UnreadMarksNewestFirstThenUnreadQuestions) {
  InboxFixture f;
  f.unread.mark("m1", "a2", AlertKind::failed);
  f.unread.mark("m1", "a1", AlertKind::done);
  f.questions["a1"] = "r1";  // unread finish and a question: once, in the finish's place
  f.questions["a2"] = "r2";
  f.readQuestions.insert("a2");  // read question, but still an unread failure
  f.questions["a3"] = "r3";      // stopped: not listed
  auto rows = notificationInbox(f.source());
  ASSERT_EQ(inboxIds(rows), (std::vector<std::string>{"m1/a1", "m1/a2"}));
  EXPECT_EQ(rows[0].kind, AlertKind::needsYou);
  EXPECT_EQ(rows[0].title, "Agent a1");
  EXPECT_EQ(rows[0].detail, "Studio  web  main");
  EXPECT_FALSE(rows[0].unavailable);
  EXPECT_EQ(rows[1].kind, AlertKind::needsYou);  // a question exists
  EXPECT_EQ(rows[1].detail, "Studio");
}

TEST(NotificationInbox, QuestionsAloneAndMarksWithoutQuestions) {
  InboxFixture f;
  f.questions["a2"] = "r2";
  f.questions["a1"] = "r1";
  f.readQuestions.insert("a1");
  f.unread.mark("m1", "a3", AlertKind::needsYou);  // no pending question: no row
  auto rows = notificationInbox(f.source());
  ASSERT_EQ(inboxIds(rows), (std::vector<std::string>{"m1/a2"}));
  EXPECT_EQ(rows[0].kind, AlertKind::needsYou);
}

TEST(NotificationInbox, UnknownAgentOnUnknownMachine) {
  InboxFixture f;
  f.unread.mark("gone", "x", AlertKind::done);
  auto rows = notificationInbox(f.source());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "Unavailable corvane");
  EXPECT_EQ(rows[0].detail, "Unavailable machine");
  EXPECT_EQ(rows[0].unavailable, std::optional<std::string>("Unavailable"));
}

InboxNotification inboxRow(const std::string& agentId, const std::string& title = "") {
  return InboxNotification{.machineId = "m", .agentId = agentId, .title = title};
}

TEST(NotificationInbox, MergeKeepsShownRowsInPlaceAndAppendsNewOnes) {
  std::vector<InboxNotification> shown = {inboxRow("b"), inboxRow("a"), inboxRow("gone")};
  std::vector<InboxNotification> fresh = {inboxRow("new"), inboxRow("a", "A2"), inboxRow("b")};
  auto merged = mergeInboxRows(shown, fresh);
  EXPECT_EQ(inboxIds(merged), (std::vector<std::string>{"m/b", "m/a", "m/new"}));
  EXPECT_EQ(merged[1].title, "A2");
}

TEST(NotificationInbox, MovingTheSelection) {
  std::vector<InboxNotification> rows = {inboxRow("a"), inboxRow("b"), inboxRow("c")};
  struct Case {
    std::optional<std::string> from;
    int delta;
    std::optional<std::string> to;
  } cases[] = {
      {std::nullopt, +1, "m/a"}, {std::nullopt, -1, "m/c"}, {"m/c", +1, "m/c"},
      {"m/a", -1, "m/a"},        {"m/a", +1, "m/b"},        {"m/gone", -1, "m/c"},
  };
  for (const Case& c : cases) EXPECT_EQ(movedInboxSelection(rows, c.from, c.delta), c.to) << c.delta;
  EXPECT_EQ(movedInboxSelection({}, std::nullopt, +1), std::nullopt);
}

TEST(NotificationInbox, ScrollShowsTheRowWithTheLeastJump) {
  // rows of 60, viewport 150, max 400
  EXPECT_EQ(inboxScrollFor(0, 60, 100, 150, 400), 8);     // above: jump to its top
  EXPECT_EQ(inboxScrollFor(1, 60, 0, 150, 400), 0);       // 68..128 shows
  EXPECT_EQ(inboxScrollFor(3, 60, 0, 150, 400), 98);      // 188..248 below
  EXPECT_EQ(inboxScrollFor(9, 60, 0, 150, 400), 400);     // clamped
}

TEST(NotificationInbox, StatusTextGlyphAndColour) {
  struct Case {
    AlertKind kind;
    std::optional<std::string> unavailable;
    bool opening;
    std::string text;
    CorvaneActivity activity;
  } cases[] = {
      {AlertKind::needsYou, std::nullopt, false, "Needs input", CorvaneActivity::needsInput},
      {AlertKind::failed, std::nullopt, false, "Failed", CorvaneActivity::failed},
      {AlertKind::done, std::nullopt, false, "Finished", CorvaneActivity::done},
      {AlertKind::done, std::nullopt, true, "Opening\u2026", CorvaneActivity::starting},
      {AlertKind::done, "Waiting", false, "Finished \u00b7 Waiting", CorvaneActivity::starting},
      {AlertKind::failed, "Start failed", false, "Failed \u00b7 Start failed", CorvaneActivity::failed},
      {AlertKind::needsYou, "Offline", false, "Needs input \u00b7 Offline", CorvaneActivity::offline},
  };
  for (const Case& c : cases) {
    InboxNotification n{.machineId = "m", .agentId = "a", .kind = c.kind, .unavailable = c.unavailable};
    EXPECT_EQ(inboxStatusText(n, c.opening), c.text);
    EXPECT_EQ(inboxStatusActivity(n, c.opening), c.activity) << c.text;
  }
  EXPECT_EQ(inboxStatusColor(CorvaneActivity::starting, true, 1, 2), 0xFFFFB020u);
  EXPECT_EQ(inboxStatusColor(CorvaneActivity::done, false, 1, 2), 0xFF146C34u);
  EXPECT_EQ(inboxStatusColor(CorvaneActivity::failed, true, 1, 2), 1u);
  EXPECT_EQ(inboxStatusColor(CorvaneActivity::offline, true, 1, 2), 2u);
}

}  // namespace
}  // namespace corvane
