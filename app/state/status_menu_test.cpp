#include "app/state/status_menu.h"

#include <gtest/gtest.h>

#include "app/core/text_units.h"
#include "app/notify/windows_status_tray.h"
#include "app/state/agents_state.h"
#include "app/state/session_test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::questionOf;
using testing::sessionAgent;
using testing::sessionMachine;
using ui::EncodableList;
using ui::EncodableMap;
using ui::EncodableValue;

const EncodableValue& at(const EncodableValue& entry, const char* key) {
  static const EncodableValue missing(std::string("<missing>"));
  const EncodableValue* v = entry.find(EncodableValue(key));
  return v ? *v : missing;
}

std::string textAt(const EncodableValue& entry, const char* key) {
  const std::string* s = at(entry, key).asString();
  return s ? *s : "<not text>";
}

WallTime ms(int64_t v) { return WallTime(std::chrono::milliseconds(v)); }

class StatusMenuTest : public ::testing::Test {
 protected:
  StatusMenuTest() : unread(std::string(24, 'a')) {
    table.push_back(sessionMachine("m1", {sessionAgent("a1", "alpha"), sessionAgent("a2", "beta"),
                                          sessionAgent("a3", "gamma"), sessionAgent("a4", "delta")}));
    auto tab1 = std::make_shared<Swarm>("t1", kCorvaneTabKind, false, "First");
    auto tab2 = std::make_shared<Swarm>("t2", kCorvaneTabKind, false, "Second");
    tab1->panes = {pane("a1"), pane("a2")};
    tab2->panes = {pane("a2"), pane("a3"), pane("a4")};
    tabs = {tab1, tab2};
    src.machines = &table;
    src.tabs = &tabs;
    src.unread = &unread;
    src.readAgentNotification = [this](const std::string& m, const std::string& a, const std::string& token) {
      reads.push_back(m + "/" + a + " " + token);
      return unread.readTokenFor(m, a) == token;
    };
  }
  static TerminalPanePtr pane(const std::string& agentId) {
    static int next = 1;
    return std::make_shared<TerminalPane>(next++, "m1", agentId);
  }
  AgentMachineState& state() { return testing::mutableState(table[0]); }
  InboxNotification item(const std::string& agentId, AlertKind kind) {
    return InboxNotification{"m1", agentId, agentId, "Studio", kind, std::nullopt};
  }

  std::vector<SessionMachine> table;
  std::vector<SwarmPtr> tabs;
  AgentUnread unread;
  StatusMenuSource src;
  std::vector<std::string> reads;
};

TEST_F(StatusMenuTest, NotificationEntriesInPriorityThenNewestOrder) {
  EXPECT_TRUE(statusMenuEntries(src).empty());
  unread.mark("m1", "a1", AlertKind::failed, "Build broke", ms(5'000));
  unread.mark("m1", "a4", AlertKind::done, "All green", ms(9'000));
  auto q2 = questionOf("m1", "a2");
  q2.since = ms(2'000);
  q2.requestId = "q-2";
  state().pendingQuestions["a2"] = q2;
  auto q3 = questionOf("m1", "a3");
  q3.since = ms(3'000);
  q3.text = "Pick **one**";
  state().pendingQuestions["a3"] = q3;
  src.inbox = {item("a4", AlertKind::done), item("a1", AlertKind::failed), item("a2", AlertKind::needsYou),
               item("a3", AlertKind::needsYou)};
  src.colorForActivity = [](CorvaneActivity a) -> std::optional<uint32_t> {
    if (a == CorvaneActivity::failed) return 0xFFFF0000u;
    return std::nullopt;
  };
  EncodableList entries = statusMenuEntries(src);
  ASSERT_EQ(entries.size(), 4u);
  std::vector<std::string> order;
  for (const auto& e : entries) order.push_back(textAt(e, "agentId"));
  EXPECT_EQ(order, (std::vector<std::string>{"a3", "a2", "a1", "a4"}));

  const EncodableValue& waiting = entries[0];
  EXPECT_EQ(textAt(waiting, "label"), "Needs input");
  EXPECT_EQ(at(waiting, "priority"), EncodableValue(int64_t{0}));
  EXPECT_EQ(textAt(waiting, "message"), "Pick one");
  EXPECT_EQ(at(waiting, "receivedAt"), EncodableValue(int64_t{3'000}));
  EXPECT_EQ(textAt(waiting, "questionId"), "r1");
  EXPECT_TRUE(at(waiting, "readToken").isNull());
  EXPECT_EQ(textAt(waiting, "tabId"), "t2");
  EXPECT_EQ(textAt(waiting, "machineName"), "Studio");

  const EncodableValue& failed = entries[2];
  EXPECT_EQ(textAt(failed, "label"), "Failed");
  EXPECT_EQ(textAt(failed, "message"), "Build broke");
  EXPECT_EQ(at(failed, "receivedAt"), EncodableValue(int64_t{5'000}));
  EXPECT_EQ(at(failed, "readToken"), EncodableValue(*unread.readTokenFor("m1", "a1")));
  EXPECT_TRUE(at(failed, "questionId").isNull());
  EXPECT_EQ(at(at(failed, "activity"), "color"), EncodableValue(int64_t{0xFFFF0000}));
  EXPECT_TRUE(at(entries[3], "activity").find(EncodableValue("color")) == nullptr);
  EXPECT_EQ(textAt(entries[3], "label"), "Ready for review");

  // The same state gives the same JSON text, so the tray sends it once.
  EXPECT_EQ(::corvane::internal::jsonTextOf(EncodableValue(entries)), ::corvane::internal::jsonTextOf(EncodableValue(statusMenuEntries(src))));
  unread.mark("m1", "a1", AlertKind::failed, "Build broke", ms(5'000));
  EXPECT_NE(::corvane::internal::jsonTextOf(EncodableValue(entries)), ::corvane::internal::jsonTextOf(EncodableValue(statusMenuEntries(src))));
}

TEST_F(StatusMenuTest, LocationFollowsTheActiveTab) {
  src.inbox = {item("a2", AlertKind::done), item("ghost", AlertKind::done)};
  auto entries = statusMenuEntries(src);
  EXPECT_EQ(textAt(entries[0], "tabId"), "t1");
  EXPECT_EQ(textAt(entries[0], "tabName"), "First");
  src.activeTabId = "t2";
  src.tabName = [](const Swarm& tab) { return "tab " + tab.name; };
  entries = statusMenuEntries(src);
  EXPECT_EQ(textAt(entries[0], "tabId"), "t2");
  EXPECT_EQ(textAt(entries[0], "tabName"), "tab Second");
  EXPECT_TRUE(at(entries[1], "tabId").isNull());
  EXPECT_EQ(textAt(entries[1], "tabName"), "Other sessions");

  src.inbox = {InboxNotification{"gone", "x", "x", "", AlertKind::done, "Unavailable"}};
  entries = statusMenuEntries(src);
  EXPECT_EQ(textAt(entries[0], "machineName"), "Unavailable machine");
  EXPECT_EQ(textAt(entries[0], "unavailable"), "Unavailable");
}

TEST_F(StatusMenuTest, WorkingEntriesSkipInboxItemsAndNonWorkingActivity) {
  state().processingAgents = {"a1", "a2", "a3"};
  state().pendingQuestions["a3"] = questionOf("m1", "a3");  // needs input, not working
  src.inbox = {item("a2", AlertKind::done)};
  src.turnStartedAt = [](const std::string& key) -> std::optional<WallTime> {
    if (key == AgentsState::turnActivityKey("m1", "a1")) return ms(42'000);
    return std::nullopt;
  };
  auto working = statusMenuWorkingEntries(src);
  ASSERT_EQ(working.size(), 1u);
  EXPECT_EQ(textAt(working[0], "agentId"), "a1");
  EXPECT_EQ(textAt(working[0], "title"), "alpha");
  EXPECT_EQ(textAt(working[0], "sessionId"), "s-a1");
  EXPECT_EQ(at(working[0], "startedAt"), EncodableValue(int64_t{42'000}));
  EXPECT_EQ(at(working[0], "unread"), EncodableValue(false));
  EXPECT_TRUE(at(at(working[0], "activity"), "working") == EncodableValue(true));
  EXPECT_TRUE(at(working[0], "unavailable").isNull());

  src.inbox.clear();  // working entries do not depend on the inbox being empty
  EXPECT_EQ(statusMenuWorkingEntries(src).size(), 2u);
}

TEST_F(StatusMenuTest, ReceiptsAreCheckedBeforeClearing) {
  unread.mark("m1", "a1", AlertKind::done, "ok", ms(1'000));
  unread.mark("m1", "a2", AlertKind::done, "ok", ms(1'000));
  state().pendingQuestions["a2"] = questionOf("m1", "a2");
  src.inbox = {item("a1", AlertKind::done), item("a2", AlertKind::needsYou)};
  EncodableList entries = statusMenuEntries(src);
  for (const auto& e : entries) EXPECT_TRUE(statusMenuReceiptIsCurrent(src, *e.get<EncodableMap>()));

  EncodableList stale = entries;
  unread.mark("m1", "a1", AlertKind::done, "again", ms(2'000));  // a newer token
  auto q = questionOf("m1", "a2");
  q.requestId = "r2";
  state().pendingQuestions["a2"] = q;  // the question changed
  for (const auto& e : stale) EXPECT_FALSE(statusMenuReceiptIsCurrent(src, *e.get<EncodableMap>()));
  clearStatusMenuNotifications(src, stale);
  EXPECT_TRUE(reads.empty());

  EncodableList fresh = statusMenuEntries(src);
  EncodableMap notUnread = *fresh[0].get<EncodableMap>();
  for (auto& [k, v] : notUnread) {
    if (*k.asString() == "unread") v = false;
  }
  clearStatusMenuNotifications(src, {notUnread, EncodableValue("junk"), fresh[1]});
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_TRUE(reads[0].starts_with("m1/a1 "));

  EXPECT_FALSE(statusMenuReceiptIsCurrent(src, EncodableMap{{"machineId", int64_t{1}}, {"agentId", "a1"}}));
  EXPECT_TRUE(statusMenuReceiptIsCurrent(src, EncodableMap{{"machineId", "m1"}, {"agentId", "a4"}}));
}

TEST(StatusMenuMessage, CleansMarkdownToOneLine) {
  struct Case {
    const char* name;
    std::optional<std::string> in;
    std::optional<std::string> out;
  };
  const std::vector<Case> cases = {
      {"none", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt},
      {"list of bold items with a link", "- **Fixed** the [login page](https://example.test/a)\n- __Added__ `tests`",
       "Fixed the login page Added tests"},
      {"headings and quotes", "# Title\n  > quoted\n### Sub", "Title quoted Sub"},
      {"marks inside a line stay", "a - b > c", "a - b > c"},
      {"white space", "  a \t\n\n b  ", "a b"},
      {"bold needs one line", "**a\nb**", "**a b**"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(statusMenuMessage(c.in), c.out);
  }
  std::string longText = "**" + std::string(700, 'x') + "**";
  auto cut = statusMenuMessage(std::optional(longText));
  ASSERT_TRUE(cut.has_value());
  EXPECT_TRUE(cut->ends_with("…"));
  EXPECT_EQ(utf16Length(*cut), 601u);  // 600 and "…", cut before the marks went: they never close
  EXPECT_TRUE(cut->starts_with("**x"));
}

TEST(StatusMenuSwarms, NoticesOfOpenSwarms) {
  std::vector<SwarmPtr> tabs;
  for (auto [id, swarm] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"t1", "s1"}, {"t2", std::nullopt}, {"t3", "s1"}, {"t4", "s2"}, {"t5", "s3"}}) {
    auto tab = std::make_shared<Swarm>(id);
    tab->superTabId = swarm;
    tabs.push_back(tab);
  }
  StatusMenuSource src;
  src.tabs = &tabs;
  std::vector<std::string> asked;
  src.openSwarm = [&](const std::string& id) -> std::optional<StatusMenuSwarm> {
    asked.push_back(id);
    if (id == "s2") return StatusMenuSwarm{.id = id, .name = "Two", .hasSnapshot = false};
    if (id != "s1") return std::nullopt;
    StatusMenuSwarm s{.id = id, .name = "Team", .hasSnapshot = true};
    s.conversationProject = [](const std::string& c) -> std::optional<std::string> {
      if (c == "c1") return "Web";
      return std::nullopt;
    };
    s.conversationTitle = [](const std::string& c) -> std::optional<std::string> {
      if (c == "c1") return "Login bug";
      return std::nullopt;
    };
    using K = SwarmNotice::Kind;
    s.notices = {
        {.kind = K::reminder, .id = "r1", .conversationId = "c1", .text = "Ship it", .conversationTitle = "Own title",
         .at = ms(10)},
        {.kind = K::agent, .id = "c1", .conversationId = "c1", .who = "Atlas is waiting on you"},
        {.kind = K::decision, .id = "d1", .who = "Mara", .text = "Merge **now**?", .projectName = "Api",
         .conversationTitle = "", .at = ms(20)},
        {.kind = K::mention, .id = "m1", .who = "Lead", .text = "see [this](x)", .at = ms(30)},
    };
    return s;
  };
  EXPECT_TRUE(statusMenuSwarmEntries(src).empty());
  EXPECT_TRUE(asked.empty());
  src.signedIn = true;
  auto entries = statusMenuSwarmEntries(src);
  EXPECT_EQ(asked, (std::vector<std::string>{"s1", "s2", "s3"}));
  ASSERT_EQ(entries.size(), 4u);
  struct Expect {
    const char* kind;
    const char* id;
    const char* title;
    std::optional<std::string> message;
    const char* detail;
    EncodableValue receivedAt;
  };
  const std::vector<Expect> expected = {
      {"reminder", "r1", "Reminder", "Ship it", "Web · Own title", int64_t{10}},
      {"agent", "c1", "Atlas is waiting on you", std::nullopt, "Web · Login bug", EncodableValue()},
      {"decision", "d1", "Mara asks you", "Merge now?", "Api", int64_t{20}},
      {"mention", "m1", "Lead tagged you", "see this", "", int64_t{30}},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].kind);
    const EncodableValue& e = entries[i];
    EXPECT_EQ(textAt(e, "swarmTabId"), "s1");
    EXPECT_EQ(textAt(e, "kind"), expected[i].kind);
    EXPECT_EQ(textAt(e, "id"), expected[i].id);
    EXPECT_EQ(textAt(e, "title"), expected[i].title);
    EXPECT_EQ(at(e, "message"), expected[i].message ? EncodableValue(*expected[i].message) : EncodableValue());
    EXPECT_EQ(textAt(e, "detail"), expected[i].detail);
    EXPECT_EQ(at(e, "receivedAt"), expected[i].receivedAt);
    EXPECT_EQ(textAt(e, "tabName"), "Team");
    EXPECT_EQ(textAt(at(e, "activity"), "label"), "Needs input");
    EXPECT_EQ(at(at(e, "activity"), "color"), EncodableValue(std::string("<missing>")));
  }
}

}  // namespace
}  // namespace corvane
