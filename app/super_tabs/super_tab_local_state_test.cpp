#include "app/super_tabs/super_tab_local_state.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_test_support.h"

namespace corvane {
namespace {

using namespace super_tab_testing;

TEST(SuperTabLocalStateTest, RoundTrip) {
  SuperTabLocalState s = SuperTabLocalState::restore({}, "t1", "p1");
  EXPECT_FALSE(s.hasSavedSelection);
  s.selectedId = "c2";
  s.expandedMachines = {"m1"};
  s.yourMachinesGroupOpen = true;
  s.drafts = {{"c1", "draft"}};
  s.mentions = {{"c1", {{"@ann", "p2"}}}, {"c3", {}}};
  s.readAt = {{"c1", 4}};
  s.threadSeen = {{"c1:r1", 3}};
  s.rememberOpenThread("c2", "r9");
  s.openThread = {{"c2", "r9"}};
  s.threadDrafts = {{"r1", {"c1", "reply", {{"@bo", "p3"}}}}};
  s.pending = {{"op1", obj(R"({"type":"message.send"})")}};
  s.sendOrder = {"op1", "op2"};
  s.refused = {{"c1", {{"op2", obj(R"({"type":"message.send"})"), {}, "Too long."}, {"op3", obj("{}"), {}, ""}}}};
  auto json = s.toJson();
  EXPECT_EQ(json.at("refused").at("c1").at(1).at("error"), "Not sent before this window closed.");
  EXPECT_EQ(json.at("refused").at("c1").at(1).at("unsent"), true);
  auto back = SuperTabLocalState::restore(json, "t1", "p1");
  EXPECT_TRUE(back.hasSavedSelection);
  EXPECT_EQ(back.toJson(), json);
  EXPECT_EQ(back.refused[0].second[1].error, "");
}

TEST(SuperTabLocalStateTest, OtherSwarmOrAccountRestoresNothing) {
  auto doc = obj(R"({"tabId":"t1","accountId":"p1","selectedId":"c9","drafts":{"c1":"x"}})");
  EXPECT_EQ(SuperTabLocalState::restore(doc, "t1", "p1").selectedId, "c9");
  for (auto [tab, account] : {std::pair{"t2", "p1"}, std::pair{"t1", "p2"}}) {
    auto s = SuperTabLocalState::restore(doc, tab, account);
    EXPECT_EQ(s.selectedId, "lead");
    EXPECT_TRUE(s.drafts.empty());
    EXPECT_EQ(s.accountId, account);
  }
}

TEST(SuperTabLocalStateTest, RefusedEntries) {
  auto doc = obj(R"({"tabId":"t","accountId":"a","refused":{
    "c1":[{"operationId":"o1","command":{},"mentions":"oops","error":"x"},
          {"operationId":"o2","command":{},"mentions":{"@a":"p","n":1},"error":"Unrecognized key: newSession"},
          {"operationId":"o3","command":{},"error":"command.text.body: too long"},
          {"operationId":"o4","command":{},"error":"commands: fine"},
          {"operationId":"o5","command":[],"error":"x"},
          {"operationId":"o6","command":{},"error":"gone","unsent":true}],
    "c2":[{"operationId":"o7","command":{},"mentions":[],"error":"x"}],
    "c3":"no"}})");
  auto s = SuperTabLocalState::restore(doc, "t", "a");
  ASSERT_EQ(s.refused.size(), 1u);  // c2 kept nothing; c3 is not a list
  const auto& sends = s.refused[0].second;
  ASSERT_EQ(sends.size(), 4u);
  EXPECT_EQ(sends[0].operationId, "o2");
  EXPECT_EQ(sends[0].mentions, (std::map<std::string, std::string>{{"@a", "p"}}));
  EXPECT_EQ(sends[0].error, "The server couldn't take this message.");
  EXPECT_EQ(sends[1].error, "The server couldn't take this message.");
  EXPECT_EQ(sends[2].error, "commands: fine");
  EXPECT_EQ(sends[3].error, "");
}

TEST(SuperTabLocalStateTest, ThreadLimitsAndOpenThreads) {
  SuperTabLocalState s = SuperTabLocalState::restore({}, "t", "a");
  for (int i = 0; i < 600; ++i) s.threadSeen.emplace_back("k" + std::to_string(i), i);
  for (int i = 0; i < 501; ++i) s.rememberOpenThread("c" + std::to_string(i), "r");
  auto json = s.toJson();
  EXPECT_EQ(json.at("threadSeen").as_object().size(), 500u);
  EXPECT_FALSE(json.at("threadSeen").as_object().contains("k99"));
  EXPECT_TRUE(json.at("threadSeen").as_object().contains("k100"));
  EXPECT_EQ(json.at("openThreads").as_object().size(), 500u);
  EXPECT_FALSE(json.at("openThreads").as_object().contains("c0"));
  auto doc = obj(R"({"tabId":"t","accountId":"a","openThreads":{"c":"r1","d":""},"openThread":{"conversationId":"c","root":"r2"}})");
  auto back = SuperTabLocalState::restore(doc, "t", "a");
  ASSERT_EQ(back.openThreads.size(), 1u);
  EXPECT_EQ(back.openThreads[0].second, "r1");
}

}  // namespace
}  // namespace corvane
