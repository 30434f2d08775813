#include "app/super_tabs/super_tab_command.h"

#include <gtest/gtest.h>

#include <set>

namespace corvane {
namespace {

namespace json = boost::json;

TEST(SuperTabCommandTest, OperationIdsAre32FreshLowerCaseHexDigits) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string id = superTabOperationId();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_TRUE(seen.insert(id).second);
  }
}

TEST(SuperTabCommandTest, MessageIdIsTheDigestOfTabPersonAndOperation) {
  const std::string op = "00112233445566778899aabbccddeeff";
  EXPECT_EQ(superTabMessageId("p1", op, "t1"), "48cca7a70cda6c3e37cb326f");
  // The tab id is part of the digest input.
  EXPECT_EQ(superTabMessageId("p1", op, "t2"), "0e600a4815752160fa7d4ae5");
}

TEST(SuperTabCommandTest, BuddyChatOperationIdsFollowTheEnvelopeRule) {
  std::string a = superTabBuddyChatOperationId("proj", "p1", "3");
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(a, superTabBuddyChatOperationId("proj", "p1", "3"));
  EXPECT_NE(a, superTabBuddyChatOperationId("proj", "p1", "4"));
  EXPECT_NE(a, superTabBuddyChatOperationId("", "p1", "3"));
}

TEST(SuperTabCommandTest, KnownTypesIncludeTheTimeZoneReport) {
  EXPECT_TRUE(superTabKnownCommand("member.timeZone"));
  EXPECT_TRUE(superTabKnownCommand("message.send"));
  EXPECT_TRUE(superTabKnownCommand("work.priority"));
  EXPECT_FALSE(superTabKnownCommand("message.sent"));
  EXPECT_FALSE(superTabKnownCommand(""));
}

TEST(SuperTabCommandTest, RefusalTexts) {
  struct Case {
    const char* command;
    const char* code;
    const char* message;
    const char* text;
  };
  const Case cases[] = {
      {R"({"type":"conversation.archive"})", "VALIDATION_ERROR", "Bad archive.", "Bad archive."},
      {R"({"type":"message.send"})", "CONFLICT", "Taken.", "Taken."},
      {R"({"type":"message.send"})", "VALIDATION_ERROR", "Unrecognized key newSession",
       "The server couldn't take this message."},
      {R"({"type":"message.send","newSession":true})", "VALIDATION_ERROR", "Unrecognized key(s): 'newSession'",
       "New sessions aren't available yet; send without it?"},
      {R"({"type":"message.send","newSession":true})", "VALIDATION_ERROR", "text: Required",
       "The server couldn't take this message."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + std::string(" ") + c.message);
    SuperTabFailure failure(c.code, c.message, 400);
    EXPECT_EQ(superTabCommandRefusal(failure, json::parse(c.command).as_object()), c.text);
  }
}

TEST(SuperTabCommandTest, MentionTestMatchesLabelsAsPlainText) {
  struct Case {
    const char* text;
    const char* label;
    bool found;
  };
  const Case cases[] = {
      {"@Ada look", "@Ada", true},
      {"hi @Ada.", "@Ada", true},
      {"hi @Ada: and", "@Ada", true},
      {"hi @Adam", "@Ada", false},
      {"hi x@Ada", "@Ada", false},
      {"hi @ada", "@Ada", false},
      {"x@Ada then @Ada!", "@Ada", true},
      // Characters special to patterns are plain text.
      {"ask @a.*b now", "@a.*b", true},
      {"ask @axxb now", "@a.*b", false},
      {"ask (a+)+$ now", "(a+)+$", true},
      {"@Ada", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.label);
    EXPECT_EQ(superTabContainsMention(c.text, c.label), c.found);
  }
}

TEST(SuperTabCommandTest, ExcerptsCollapseWhiteSpaceAndCut) {
  EXPECT_EQ(superTabExcerpt("  a \n\t b  "), "a b");
  std::string eighty(80, 'x');
  EXPECT_EQ(superTabExcerpt(eighty), eighty);
  std::string long200(200, 'y');
  EXPECT_EQ(superTabExcerpt(long200), std::string(79, 'y') + "…");
  std::string accents;
  for (int i = 0; i < 81; ++i) accents += "é";
  std::string cut;
  for (int i = 0; i < 79; ++i) cut += "é";
  EXPECT_EQ(superTabExcerpt(accents), cut + "…");
}

TEST(SuperTabCommandTest, UtcTextHasMilliseconds) {
  WallTime at = WallTime(std::chrono::milliseconds(1768478400123));
  EXPECT_EQ(superTabUtcText(at), "2026-01-15T12:00:00.123Z");
}

}  // namespace
}  // namespace corvane
