#include "app/terminal/pane/cloud_chat_pane.h"

#include <gtest/gtest.h>

#include "app/shared/app_icon_button.h"
#include "app/terminal/pane/super_pane.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/selectable_text.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

namespace json = boost::json;

TEST(CloudChatMessages, ReadsTheEntriesItCan) {
  const json::object reply = json::parse(R"({"messages": [
      {"from": "person", "id": "a", "text": "hello"},
      {"from": "agent", "id": 7, "text": "hi there"},
      {"from": "agent", "id": "n", "text": 42},
      "stray",
      {"id": "b", "text": "no sender"}]})").as_object();
  EXPECT_EQ(cloudChatMessages(reply), (std::vector<CloudChatMessage>{
                                          {true, "a", "hello"}, {false, "7", "hi there"}, {false, "b", "no sender"}}));
  EXPECT_TRUE(cloudChatMessages(json::object{{"messages", "none"}}).empty());
}

TEST(CloudChatMessages, TheSpeakerIsTheEnginesFirstWord) {
  Agent a;
  a.engineDisplayName = "Devin Cloud";
  EXPECT_EQ(cloudChatSpeaker(a), "Devin");
}

// A cloud agent's pane whose daemon answers when told.
struct CloudPane {
  ui::ViewTester t{{700, 500}};
  std::vector<Completer<std::optional<json::object>>> reads;
  std::vector<std::pair<std::string, Completer<std::optional<std::string>>>> sends;
  std::optional<std::vector<std::string>> question;
  CloudChatHost host{
      .readTranscript =
          [this](std::string, std::string, int64_t) {
            reads.emplace_back();
            return reads.back().future();
          },
      .send =
          [this](std::string, std::string, std::string text) {
            sends.emplace_back(text, Completer<std::optional<std::string>>());
            return sends.back().second.future();
          },
      .question = [this](const std::string&, const std::string&) { return question; },
  };
  Agent agent;

  CloudPane() {
    agent.id = "c1";
    agent.name = "researcher";
    agent.engineDisplayName = "Devin Cloud";
    agent.cloud = AgentCloud{};
    agent.cloud->state = "working";
    agent.cloud->messages = 1;
  }
  ~CloudPane() {
    t.mount(ui::make<ui::SizedBox>({}));
    t.pump();
    for (auto& r : reads)
      if (!r.isCompleted()) r.complete(std::nullopt);
    for (auto& [text, s] : sends)
      if (!s.isCompleted()) s.complete(std::nullopt);
  }
  void mount() {
    t.mount(ui::make<CloudChatPane>({.host = &host, .machineId = "m1", .agent = agent, .key = ui::Key("cloud-pane-1")}));
    t.pump();
  }
  void answer(size_t i, std::string messages) {
    reads[i].complete(json::parse("{\"messages\": " + messages + "}").as_object());
    t.pump();
  }
  bool has(const std::string& key) { return !t.byKey(ui::Key(key)).empty(); }
  std::string composerText() {
    return dynamic_cast<const ui::TextField&>(t.one(t.byKey(ui::Key("cloud-prompt"))).view()).args().controller->text();
  }
  void type(const std::string& s) {
    t.enterText(t.one(t.byKey(ui::Key("cloud-prompt"))), s);
    t.pump();
  }
  void enter() {
    t.keyDown(ui::LogicalKey::enter(), {});
    t.keyUp(ui::LogicalKey::enter(), {});
    t.pump();
  }
};

TEST(CloudChatPane, ReadsTheTranscriptOncePerMessageCount) {
  CloudPane p;
  p.mount();
  ASSERT_EQ(p.reads.size(), 1u);
  EXPECT_FALSE(p.t.byText(CloudChatPane::kReading).empty() && !p.has("cloud-conversation"));
  p.answer(0, R"([{"from": "person", "id": "1", "text": "find the bug"}])");
  EXPECT_TRUE(p.has("cloud-message-1"));
  EXPECT_EQ(p.t.byType<ui::SelectableText>().size(), 1u) << "the message's text can be selected";
  EXPECT_TRUE(p.has("cloud-activity"));
  EXPECT_FALSE(p.t.byText("Devin").empty());  // the speaker of the activity row
  p.mount();                                   // the same count again
  EXPECT_EQ(p.reads.size(), 1u);
  p.agent.cloud->messages = 2;
  p.mount();
  ASSERT_EQ(p.reads.size(), 2u);
  p.answer(1, R"([{"from": "person", "id": "1", "text": "find the bug"}, {"id": "2", "text": "found it"}])");
  EXPECT_TRUE(p.has("cloud-message-2"));
}

TEST(CloudChatPane, OnlyTheNewestReadShowsAndAnotherAgentStartsEmpty) {
  CloudPane p;
  p.mount();
  p.answer(0, R"([{"from": "person", "id": "1", "text": "find the bug"}])");
  p.agent.cloud->messages = 2;
  p.mount();
  p.agent.cloud->messages = 3;
  p.mount();
  ASSERT_EQ(p.reads.size(), 3u);
  p.answer(2, R"([{"id": "3", "text": "newest"}])");
  p.answer(1, R"([{"id": "2", "text": "older"}])");  // late: dropped
  EXPECT_TRUE(p.has("cloud-message-3"));
  EXPECT_FALSE(p.has("cloud-message-2"));
  p.agent.id = "c2";
  p.mount();
  EXPECT_FALSE(p.has("cloud-message-3"));  // not the other agent's messages
}

TEST(CloudChatPane, TheDeskDialScrollsTheConversationUntilThePaneGoes) {
  CloudPane p;
  std::function<void(int64_t, int64_t, int64_t)> dial;
  int removed = 0;
  p.host.registerScroll = [&](const std::string& machineId, const std::string& agentId,
                              std::function<void(int64_t, int64_t, int64_t)> handler) {
    EXPECT_EQ(machineId + "/" + agentId, "m1/c1");
    dial = std::move(handler);
    return std::function<void()>([&] { ++removed; });
  };
  p.mount();
  ASSERT_TRUE(dial);
  std::string messages = "[";
  for (int i = 1; i <= 60; ++i) messages += (i > 1 ? "," : "") + ("{\"id\": \"" + std::to_string(i) + "\", \"text\": \"line\"}");
  p.answer(0, messages + "]");
  auto newestTop = [&] { return p.t.rectOf(p.t.one(p.t.byKey(ui::Key("cloud-message-60")))).top; };
  const double start = newestTop();
  dial(1, 8, 0);  // eight steps back: older rows come down into view
  p.t.pump();
  EXPECT_NEAR(newestTop() - start, 8 * 2.5, 0.01);
  dial(2, 0, 400);  // let go while turning: it glides on, then stops
  p.t.pump(std::chrono::milliseconds(100));
  const double gliding = newestTop();
  EXPECT_GT(gliding - start, 20.5);
  p.t.pump(std::chrono::seconds(3));
  const double rest = newestTop();
  p.t.pump(std::chrono::milliseconds(200));
  EXPECT_EQ(newestTop(), rest);
  dial(1, -1000, 0);  // past the newest row: it stops there
  p.t.pump();
  EXPECT_NEAR(newestTop(), start, 0.01);
  EXPECT_EQ(removed, 0);
  p.t.mount(ui::make<ui::SizedBox>({}));
  p.t.pump();
  EXPECT_EQ(removed, 1);
}

TEST(CloudChatPane, TheTitlesTooltipNamesTheAgentAndWhereItRuns) {
  CloudPane p;
  p.agent.cloud->place = "Devin's cloud";
  p.mount();
  EXPECT_EQ(p.t.byTooltip("researcher\nDevin's cloud").size(), 1u);
}

TEST(CloudChatPane, ADoubleClickOnTheTitleAsksToRenameTheAgent) {
  CloudPane p;
  std::vector<std::string> asked;
  p.host.rename = [&](ui::BuildContext& c, const std::string& machineId, const std::string& agentId,
                      const std::string& name) {
    EXPECT_TRUE(c.mounted());
    asked.push_back(machineId + "/" + agentId + " " + name);
  };
  p.t.mount(ui::make<ui::Overlay>(
      {.child = ui::make<CloudChatPane>({.host = &p.host, .machineId = "m1", .agent = p.agent})}));
  p.t.pump();
  p.t.doubleTapAt(p.t.rectOf(p.t.one(p.t.byKey(ui::Key("cloud-pane-title")))).center());
  p.t.pump(std::chrono::milliseconds(500));
  EXPECT_EQ(asked, (std::vector<std::string>{"m1/c1 researcher"}));
}

TEST(CloudChatPane, BeforeTheFirstTranscriptItSaysItIsReading) {
  CloudPane p;
  p.agent.cloud->state = "idle";
  p.mount();
  EXPECT_FALSE(p.t.byText(CloudChatPane::kReading).empty());
  EXPECT_FALSE(p.has("cloud-conversation"));
}

TEST(CloudChatPane, SendingFromTheComposer) {
  CloudPane p;
  p.mount();
  p.answer(0, "[]");
  p.t.tap(p.t.one(p.t.byKey(ui::Key("cloud-prompt"))));
  p.type("   ");
  p.enter();
  EXPECT_TRUE(p.sends.empty());  // only spaces: nothing to send
  p.type("  run the tests ");
  p.enter();
  ASSERT_EQ(p.sends.size(), 1u);
  EXPECT_EQ(p.sends[0].first, "run the tests");
  // A failure keeps the text and says why.
  p.sends[0].second.complete(std::string("The agent is not reachable."));
  p.t.pump();
  EXPECT_TRUE(p.has("cloud-error"));
  EXPECT_EQ(p.composerText(), "  run the tests ");
  p.enter();
  ASSERT_EQ(p.sends.size(), 2u);
  EXPECT_FALSE(p.has("cloud-error"));
  p.sends[1].second.complete(std::nullopt);
  p.t.pump();
  EXPECT_EQ(p.composerText(), "");
  EXPECT_EQ(p.reads.size(), 2u);  // the transcript again after a send
}

TEST(CloudChatPane, AQuestionOffersItsChoicesAndKeepsTheComposerText) {
  CloudPane p;
  p.question = std::vector<std::string>{"Yes", "No"};
  p.mount();
  p.answer(0, "[]");
  EXPECT_FALSE(p.has("cloud-activity"));
  EXPECT_FALSE(p.has("cloud-note"));
  EXPECT_FALSE(p.t.byText("1) Yes").empty());
  p.type("draft");
  p.t.tap(p.t.one(p.t.byKey(ui::Key("cloud-choice-1"))));
  p.t.pump();
  ASSERT_EQ(p.sends.size(), 1u);
  EXPECT_EQ(p.sends[0].first, "No");
  p.sends[0].second.complete(std::nullopt);
  p.t.pump();
  EXPECT_EQ(p.composerText(), "draft");
  p.question = std::vector<std::string>{};
  p.mount();
  EXPECT_FALSE(p.t.byText("Waiting for your answer").empty());
}

TEST(PaneCloseButton, SaysHideInsideASuperPane) {
  struct Case {
    bool inSuperPane;
    const char* label;
  };
  for (const Case& c : {Case{false, "Close Pane"}, Case{true, "Hide terminal"}}) {
    ui::ViewTester t{{300, 100}};
    int closed = 0;
    ui::ViewPtr button = ui::make<PaneCloseButton>({.onPressed = [&] { ++closed; }});
    t.mount(c.inSuperPane ? ui::make<SuperPane>({.child = button}) : button);
    t.pump();
    auto found = t.byType<AppIconButton>();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(dynamic_cast<const AppIconButton&>(found[0]->view()).args().tooltip, c.label);
    t.tap(*found[0]);
    EXPECT_EQ(closed, 1);
  }
}

TEST(CorvaneConversationPlaceholder, OpeningAndNotReady) {
  ui::ViewTester t{{500, 400}};
  int retried = 0;
  t.mount(ui::make<CorvaneConversationPlaceholder>({.title = "Companion", .opening = true}));
  t.pump();
  EXPECT_FALSE(t.byText("Companion chat").empty());
  EXPECT_FALSE(t.byText("Opening your chat\xE2\x80\xA6").empty());
  EXPECT_TRUE(t.byKey(ui::Key("placeholder-retry")).empty());
  t.mount(ui::make<CorvaneConversationPlaceholder>({.title = "Devices", .onRetry = [&] { ++retried; }}));
  t.pump();
  EXPECT_FALSE(t.byText("Chat isn\xE2\x80\x99t ready yet").empty());
  EXPECT_FALSE(t.byText("Start a conversation to work with your agent.").empty());
  t.tap(t.one(t.byKey(ui::Key("placeholder-retry"))));
  EXPECT_EQ(retried, 1);
}

}  // namespace
}  // namespace corvane
