#include "app/shortcuts/session_close_prompt.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"

namespace corvane {
namespace {

using ui::LogicalKey;

std::vector<std::string> names(const std::vector<SessionCloseItem>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}

TEST(SessionCloseTexts, FromTheRows) {
  const SessionCloseItem working{"builder", "working"}, waiting{"reviewer", "needs_input"}, idle{"docs", "idle"};
  const SessionCloseItem lead{.name = "pm", .activity = "working", .protectionReason = "pm leads the project Login."};
  struct Row {
    const char* name;
    std::vector<SessionCloseItem> items;
    std::optional<std::string> error, tab;
    std::string headline, detail;
    std::vector<std::string> listed;
    std::optional<std::string> closed;
  };
  const Row rows[] = {
      {"one working pane", {working}, {}, {}, "1 session is still working.",
       "Stopping this session will close this pane. History will be saved.", {"builder"}, {}},
      {"a tab of three", {working, waiting, idle}, {}, "Build", "2 sessions need attention.",
       "Stopping all 3 sessions will close the tab \u201CBuild\u201D. History will be saved.", {"builder", "reviewer"}, {}},
      {"a lead keeps running", {working, lead}, {}, "Build", "pm leads the project Login.",
       "You can close the tab \u201CBuild\u201D. The Product Manager will keep running.", {"builder", "pm"}, {}},
      {"after a failed stop", {{"builder", "unconfirmed"}, {"docs", "deferred"}}, "Stop failed: TIMEOUT", {},
       "Stop failed: TIMEOUT", "You can close this pane. The session may still be running.", {"builder", "docs"}, {}},
      {"one already stopped", {working, {"docs", "stopped"}}, {}, {}, "1 session is still working.",
       "Stopping this session will close this pane. History will be saved.", {"builder"},
       "1 session has already closed."},
      {"drafts", {{"a", "draft"}, {"b", "draft"}}, {}, {}, "2 sessions have unsent text.",
       "Stopping all 2 sessions will close this pane. History will be saved.", {"a", "b"}, {}},
      {"an odd activity", {{"a", "unknown"}}, {}, {}, "1 session may still be working.",
       "Stopping this session will close this pane. History will be saved.", {"a"}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const SessionCloseTexts t = sessionCloseTexts(r.items, r.error, r.tab);
    EXPECT_EQ(t.headline, r.headline);
    EXPECT_EQ(t.detail, r.detail);
    EXPECT_EQ(names(t.rows), r.listed);
    EXPECT_EQ(t.closedLine, r.closed);
  }
  EXPECT_EQ(sessionActivityLabel("deferred"), "Stopping after work finishes");
  EXPECT_EQ(sessionActivityLabel("zzz"), "Activity unknown");
}

struct CloseFixture {
  ui::ViewTester t{{700, 500}};
  ui::BuildContext* home = nullptr;
  std::optional<Future<std::optional<std::string>>> answer;
  CloseFixture() {
    t.mount(ui::make<ui::Navigator>({.home = ui::make<ui::Builder>({.builder = [this](ui::BuildContext& c) {
                                       home = &c;
                                       return ui::SizedBox::shrink();
                                     }})}));
    t.pump();
  }
  ~CloseFixture() {
    t.mount(ui::SizedBox::shrink());
    t.pump();
  }
  void open(std::vector<SessionCloseItem> rows, std::optional<std::string> error = {}, std::optional<std::string> tab = {}) {
    answer = showSessionCloseDialog(*home, std::move(rows), std::move(error), nullptr, std::move(tab));
    settle();
  }
  void settle() {
    t.pump();
    t.loop().runUntilIdle();
    t.pump();
  }
};

TEST(SessionClosePrompt, AnswersAndFocus) {
  struct Row {
    const char* name;
    std::vector<SessionCloseItem> items;
    std::optional<std::string> error;
    std::function<void(ui::ViewTester&)> act;
    std::optional<std::string> answer;
  };
  const SessionCloseItem working{"builder", "working"};
  const SessionCloseItem lead{.name = "pm", .activity = "working", .protectionReason = "pm leads Login."};
  auto tap = [](const char* key) {
    return [key](ui::ViewTester& t) { t.tap(t.one(t.byKey(ui::Key(key)))); };
  };
  const Row rows[] = {
      {"enter on cancel keeps it open", {working}, {}, [](ui::ViewTester& t) { t.pressKey(LogicalKey::enter()); },
       std::nullopt},
      {"escape", {working}, {}, [](ui::ViewTester& t) { t.pressKey(LogicalKey::escape()); }, std::nullopt},
      {"stop", {working}, {}, tap("session-close-now"), "now"},
      {"a lead: close the view", {lead}, {}, tap("session-close-view"), "close_view"},
      {"after an error", {working}, "Stop failed", tap("session-close-view"), "close_view"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CloseFixture f;
    f.open(r.items, r.error);
    EXPECT_EQ(f.t.focused()->debugLabel(), "Cancel session close");
    r.act(f.t);
    f.settle();
    ASSERT_TRUE(f.answer->isComplete());
    EXPECT_EQ(f.answer->value(), r.answer);
  }
  CloseFixture f;
  f.open({lead});
  f.t.tap(f.t.one(f.t.byKey(ui::Key("session-close-now"))));  // disabled for a lead
  f.settle();
  EXPECT_FALSE(f.answer->isComplete());
  f.t.pressKey(LogicalKey::escape());
  f.settle();
  f.open({working}, "Stop failed", "Build");
  EXPECT_FALSE(f.t.byText("Keep open").empty());
  EXPECT_FALSE(f.t.byText("Close Tab").empty());
  EXPECT_TRUE(f.t.byKey(ui::Key("session-close-now")).empty());
}

}  // namespace
}  // namespace corvane
