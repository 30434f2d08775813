#include "app/super_tabs/super_tab_message.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/super_tabs/super_tab_test_support.h"

namespace corvane {
namespace {

using namespace super_tab_testing;

const char* kMessage =
    R"({"id":"m1","conversationId":"c1","text":"hi","sequence":3,"author":{"id":"p1","kind":"person"}})";

TEST(SuperTabMessageTest, ReaderFailuresByField) {
  expectFailures(kMessage, {
      {"id", "", "Missing Swarm id."},
      {"id", "7", "Missing Swarm id."},
      {"conversationId", "", "Missing Swarm conversationId."},
      {"text", "null", "Missing Swarm text."},
      {"source", "\"x\"", "Invalid Swarm response."},
      {"source", "null", ""},
      {"replyTo", "5", "type"},
      {"thread", "true", "type"},
      {"sequence", "", "type"},
      {"sequence", "\"3\"", "type"},
      {"author", "", "Invalid Swarm response."},
      {"author", "[]", "Invalid Swarm response."},
      {"createdAt", "12", "type"},
      {"createdAt", "\"not a time\"", ""},
      {"attachments", "\"x\"", ""},
      {"mentions", "{}", "type"},
      {"mentions", "[1,\"p\"]", ""},
      {"deliveries", "{}", "Invalid Swarm list."},
      {"deliveries", "[3]", "Invalid Swarm response."},
      {"deliveries", "[{\"status\":5}]", ""},  // read only when the receipt is asked for
      {"reactions", "[{\"emoji\":\"tada\",\"by\":{}}]", "type"},
      {"reactions", "7", ""},
  }, [](const auto& o) { SuperTabMessage::fromJson(o); });
}

TEST(SuperTabMessageTest, TaskLinePrefixIsDroppedOnlyForPostedLines) {
  struct Case {
    const char* source;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"kind":"task-line"})", "Let's build: Search", "Search"},
      {R"({"kind":"buddy-proposal"})", "Let's build: Search", "Search"},
      {R"({"kind":"native"})", "Let's build: Search", "Let's build: Search"},
      {R"({"kind":"task-line"})", "Let's build:Search", "Let's build:Search"},
      {"null", "Let's build: Search", "Let's build: Search"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto o = with(with(obj(kMessage), "source", c.source), "text", boost::json::serialize(boost::json::value(c.text)));
    EXPECT_EQ(SuperTabMessage::fromJson(o).text, c.expected);
  }
}

TEST(SuperTabMessageTest, DerivedPropertiesAndThreads) {
  auto plain = SuperTabMessage::fromJson(obj(kMessage));
  EXPECT_FALSE(plain.fromTerminal() || plain.instructionsSave() || plain.postedForAuthor() || plain.fromAgent());
  EXPECT_EQ(plain.authorId(), "p1");
  auto root = SuperTabMessage::fromJson(with(obj(kMessage), "thread", "\"m1\""));
  EXPECT_FALSE(root.threadReply());
  EXPECT_TRUE(root.inMainStream());
  auto reply = SuperTabMessage::fromJson(with(obj(kMessage), "thread", "\"m0\""));
  EXPECT_TRUE(reply.threadReply());
  EXPECT_FALSE(reply.inMainStream());
  auto echoed = SuperTabMessage::fromJson(with(with(obj(kMessage), "thread", "\"m0\""), "alsoInChat", "true"));
  EXPECT_TRUE(echoed.inMainStream());
  auto gap = SuperTabMessage::fromJson(with(obj(kMessage), "source", R"({"kind":"native","phase":"gap"})"));
  EXPECT_TRUE(gap.terminalGap());
  EXPECT_FALSE(gap.terminalPrompt());
  EXPECT_EQ(SuperTabMessage::fromJson(with(obj(kMessage), "sequence", "41.9")).sequence, 41);
  auto badAuthor = SuperTabMessage::fromJson(with(obj(kMessage), "author", R"({"id":5})"));
  EXPECT_THROW(badAuthor.authorId(), SuperTabTypeError);
}

TEST(SuperTabMessageTest, BadAttachmentsDropThemselvesAlone) {
  auto m = SuperTabMessage::fromJson(with(obj(kMessage), "attachments", R"([
    "x",
    {"id":"a0","name":"n","mime":"text/plain","url":"u"},
    {"id":"a1","name":"n.png","mime":"image/png","size":10,"url":"u","width":640.0,"height":12.5,
     "thumb":{"url":"t","width":1,"height":1,"size":0}},
    {"id":"a2","name":"n.png","mime":"image/png","size":10.7,"url":"u","width":0,"link":"l","expiresAt":99.5,
     "thumb":{"url":"t","width":2,"height":2,"size":3,"link":"tl","expiresAt":5,"unlinked":true}}])"));
  ASSERT_EQ(m.attachments.size(), 2u);
  EXPECT_EQ(m.attachments[0].id, "a1");
  EXPECT_EQ(m.attachments[0].width, 640);
  EXPECT_EQ(m.attachments[0].height, std::nullopt);
  EXPECT_FALSE(m.attachments[0].thumb);
  EXPECT_EQ(m.attachments[1].size, 10);
  EXPECT_EQ(m.attachments[1].width, std::nullopt);
  EXPECT_EQ(m.attachments[1].expiresAt, 99);
  ASSERT_TRUE(m.attachments[1].thumb);
  EXPECT_EQ(m.attachments[1].thumb->link, "tl");
  EXPECT_TRUE(m.attachments[1].thumb->unlinked);
}

TEST(SuperTabMessageTest, ReactionsSkipUnknownEmojiAndBareGivers) {
  auto m = SuperTabMessage::fromJson(with(obj(kMessage), "reactions", R"([
    {"emoji":"thumbs_up","by":[{"id":"p1","kind":"person"},"p2"]},
    {"emoji":"shrug","by":[]},
    {"emoji":"thumbs_up"}])"));
  ASSERT_EQ(m.reactions.size(), 2u);  // equal emoji are not merged
  EXPECT_EQ(m.reactions[0].emoji, SuperTabReactionEmoji::thumbsUp);
  EXPECT_EQ(m.reactions[0].by, (std::vector<SuperTabReactionGiver>{{"p1", "person"}}));
}

TEST(SuperTabMessageTest, ReceiptIsTheLeastAdvancedDelivery) {
  struct Case {
    const char* deliveries;
    std::optional<std::string> expectedId;
  };
  const Case cases[] = {
      {R"([{"id":"1","status":"answered"},{"id":"2","status":"queued"},{"id":"3","status":"claimed"}])", "2"},
      {R"([{"id":"1","status":"answered"},{"id":"2","status":"uncertain"}])", "2"},
      {R"([{"id":"1","status":""},{"id":"2","status":"cancelled"}])", "2"},
      {R"([{"id":"1","status":"odd"},{"id":"2"}])", "1"},
      {"[]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deliveries);
    auto receipt = SuperTabMessage::fromJson(with(obj(kMessage), "deliveries", c.deliveries)).receiptDelivery();
    EXPECT_EQ(receipt ? receipt->id : std::nullopt, c.expectedId);
  }
  auto bad = SuperTabMessage::fromJson(with(obj(kMessage), "deliveries", R"([{"claimFailures":"x"}])"));
  EXPECT_THROW(bad.receiptDelivery(), SuperTabTypeError);
}

TEST(SuperTabMessageTest, OrderBySequenceThenIdInUtf16Units) {
  auto make = [](int64_t seq, std::string id) {
    SuperTabMessage m;
    m.sequence = seq;
    m.id = std::move(id);
    return m;
  };
  std::vector<SuperTabMessage> list = {make(5, "b"), make(5, "a"), make(4, "z"),
                                       make(6, "\xEF\xBC\xA1"), make(6, "\xF0\x9F\x98\x80")};
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return superTabMessageOrder(a, b) < 0; });
  std::vector<std::string> ids;
  for (const auto& m : list) ids.push_back(std::to_string(m.sequence) + m.id);
  // U+1F600 is a surrogate pair, which sorts before U+FF21 in UTF-16.
  EXPECT_EQ(ids, (std::vector<std::string>{"4z", "5a", "5b", "6\xF0\x9F\x98\x80", "6\xEF\xBC\xA1"}));
  EXPECT_EQ(superTabMessageOrder(make(1, "a"), make(1, "a")), 0);
}

TEST(SuperTabMessageTest, PageCursor) {
  struct Case {
    const char* json;
    std::optional<SuperTabPage> page;
    bool fails;
  };
  const Case cases[] = {
      {"null", std::nullopt, false},
      {R"({"sequence":7})", std::nullopt, true},
      {R"({"sequence":7.5,"id":"m1"})", SuperTabPage{7, "m1"}, false},
      {R"({"sequence":null,"id":"m1"})", std::nullopt, true},
      {"3", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto v = boost::json::parse(c.json);
    if (c.fails) {
      EXPECT_EQ(super_tab_testing::failureOf([&] { SuperTabPage::read(v); }), "Invalid Swarm page.");
    } else {
      EXPECT_EQ(SuperTabPage::read(v), c.page);
    }
  }
  EXPECT_EQ(boost::json::serialize(SuperTabPage{7, "m1"}.toJson()), R"({"sequence":7,"id":"m1"})");
}

TEST(SuperTabMessageTest, VoiceNeedsDurationWaveformAndFlag) {
  struct Case {
    const char* json;
    bool accepted;
  };
  const Case cases[] = {
      {R"({"durationMs":1500.7,"waveform":[-3,10,40.2],"transcribed":false})", true},
      {R"({"durationMs":-1,"waveform":[],"transcribed":false})", false},
      {R"({"durationMs":1,"waveform":["a"],"transcribed":false})", false},
      {R"({"durationMs":1,"waveform":[]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(SuperTabVoice::read(boost::json::parse(c.json)).has_value(), c.accepted);
  }
  auto voice = SuperTabVoice::read(boost::json::parse(cases[0].json));
  EXPECT_EQ(voice->durationMs, 1500);
  EXPECT_EQ(voice->waveform, (std::vector<int>{0, 10, 31}));
}

}  // namespace
}  // namespace corvane
