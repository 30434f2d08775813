#include "app/core/session_content_hit.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace corvane {
namespace {

namespace json = boost::json;

TEST(SessionContentHitTest, ReadsAReply) {
  const json::object reply = json::parse(R"({"hits": [
    {"agentId": "a1", "sessionId": "s1", "snippet": "fix the \u0002login\u0003 form", "score": 3.5,
     "at": 1765000000000, "lastAt": 1765000100000, "turn": 4, "field": "answer", "together": true,
     "engine": "codex", "external": {"cwd": "/home/me/app"}},
    {"agentId": "", "sessionId": "x1", "engine": "codex",
     "external": {"cwd": "/home/me/app", "title": "Refactor", "origin": "codex-app", "open": true, "openIn": "app"}},
    {"agentId": "", "sessionId": "x2", "engine": "codex", "external": {"cwd": "relative/path"}},
    {"agentId": "", "sessionId": "x3", "external": {"cwd": "/no/engine"}},
    {"agentId": "a2", "sessionId": 5},
    {"agentId": "a3", "sessionId": "s3", "at": 1.5, "turn": "4", "field": 2, "snippet": 9, "together": "yes"},
    "not a hit"
  ]})")
                                 .as_object();
  const auto hits = SessionContentHit::listFromReply("m1", reply);
  ASSERT_EQ(hits.size(), 3u);

  const SessionContentHit& first = hits[0];
  EXPECT_EQ(first.machineId, "m1");
  EXPECT_EQ(first.agentId, "a1");
  EXPECT_FALSE(first.external);  // an agent's session is not another tool's
  EXPECT_EQ(first.field, "answer");
  EXPECT_EQ(first.turn, 4);
  EXPECT_TRUE(first.together);
  EXPECT_EQ(first.order, 0);
  EXPECT_EQ(first.at, WallTime(std::chrono::milliseconds(1765000000000)));
  EXPECT_EQ(first.lastAt, WallTime(std::chrono::milliseconds(1765000100000)));
  EXPECT_EQ(first.plainSnippet(), "fix the login form");

  const SessionContentHit& external = hits[1];
  ASSERT_TRUE(external.external);
  EXPECT_EQ(external.order, 1);
  EXPECT_EQ(*external.external, (ExternalSessionRef{.sessionId = "x1", .open = true, .engine = "codex",
                                                    .cwd = "/home/me/app", .title = "Refactor",
                                                    .origin = "codex-app", .openIn = "app"}));

  const SessionContentHit& plain = hits[2];  // flawed fields take their defaults
  EXPECT_EQ(plain.order, 5);
  EXPECT_EQ(plain.field, "ask");
  EXPECT_EQ(plain.turn, 0);
  EXPECT_EQ(plain.snippet, "");
  EXPECT_FALSE(plain.at);
  EXPECT_FALSE(plain.together);
}

TEST(SessionContentHitTest, RefusedRepliesAndLimits) {
  EXPECT_TRUE(SessionContentHit::listFromReply("m", json::parse(R"({"error": "BUSY", "hits": [
    {"agentId": "a", "sessionId": "s"}]})").as_object()).empty());
  EXPECT_TRUE(SessionContentHit::listFromReply("m", json::parse(R"({"hits": {}})").as_object()).empty());
  EXPECT_EQ(SessionContentHit::listFromReply("m", json::parse(R"({"error": null, "hits": [
    {"agentId": "a", "sessionId": "s"}]})").as_object()).size(), 1u);

  json::array many;
  for (int i = 0; i < 120; ++i) many.push_back(json::object{{"agentId", "a"}, {"sessionId", std::to_string(i)}});
  EXPECT_EQ(SessionContentHit::listFromReply("m", json::object{{"hits", many}}).size(), 100u);

  std::string longSnippet(700, 'x');
  longSnippet.replace(599, 4, "😀");  // a pair across the cut is left out whole
  auto hit = SessionContentHit::fromJson("m", json::object{{"agentId", "a"}, {"sessionId", "s"}, {"snippet", longSnippet}}, 0);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->snippet, std::string(599, 'x'));
}

}  // namespace
}  // namespace corvane
