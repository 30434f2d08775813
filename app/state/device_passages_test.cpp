#include "app/state/device_passages.h"

#include <gtest/gtest.h>

#include "app/state/state_test_support.h"
#include "app/state/workspace_test_support.h"
#include "app/terminal/terminal_session.h"

namespace corvane {
namespace {

using namespace workspace_test;
using state_test::MemoryStore;
namespace json = boost::json;

// A pane view that answers passage requests with its own name, and holds
// searches until told.
struct NamedPaneView final : TerminalPaneView {
  explicit NamedPaneView(std::string name) : name(std::move(name)) {}
  bool focusInput() override { return false; }
  void find(TerminalFindAction) override {}
  void scroll(int, int, int) override {}
  bool showLatestReading() override { return false; }
  std::shared_ptr<TerminalReadingBookmark> bookmarkReading() override { return nullptr; }
  json::object selectPassage(const json::object& request) override {
    asked.push_back(request);
    return {{"ok", true}, {"pane", name}, {"selectionId", "not-ours"}};
  }
  Future<json::object> searchPassage(json::object request) override {
    asked.push_back(request);
    search = std::make_unique<Completer<json::object>>();
    return search->future();
  }
  std::string name;
  std::vector<json::object> asked;
  std::unique_ptr<Completer<json::object>> search;
};

struct PassageRig {
  FakeLoop loop;
  MemoryStore document;
  WorkspaceRig rig{loop, document};
  WorkspaceState& w = rig.workspace;
  bool foreground = true;
  NamedPaneView first{"a1"}, second{"a2"};
  TerminalPanePtr paneOne, paneTwo;

  PassageRig() {
    rig.host.giveTerminals("m1", true);
    rig.place("m1", "a1");
    paneOne = w.activeSwarm().paneById(*w.activeSwarm().focusedPaneId);
    rig.place("m1", "a2");
    paneTwo = w.activeSwarm().paneById(*w.activeSwarm().focusedPaneId);
    loop.runUntilIdle();
    paneOne->session->attachPanel(&first);
    paneTwo->session->attachPanel(&second);
  }
  ~PassageRig() {
    for (const TerminalPanePtr& p : {paneOne, paneTwo}) {
      if (p && p->session) p->session->dispose();
    }
    loop.runUntilIdle();
  }
  Future<std::optional<json::object>> ask(json::object request, std::string machineId = "m1") {
    return answerDevicePassage(w, [this] { return foreground; }, std::move(machineId), std::move(request));
  }
};

json::object request(std::string op, std::string agentId = "a2") {
  return {{"selectionId", "sel-1"}, {"requestId", "req-9"}, {"agentId", agentId},
          {"machineId", "m1"},      {"revision", 3},        {"op", op}};
}

TEST(DevicePassagesTest, RequestsThatFailTheirChecksAreNotAnswered) {
  struct Case {
    const char* name;
    const char* key;
    json::value value;
  };
  const Case cases[] = {
      {"empty selection id", "selectionId", ""},
      {"selection id with a slash", "selectionId", "a/b"},
      {"request id of 65 characters", "requestId", json::string(std::string(65, 'a'))},
      {"agent id of 201 characters", "agentId", json::string(std::string(201, 'a'))},
      {"another machine", "machineId", "m2"},
      {"revision 0", "revision", 0},
      {"revision as text", "revision", "3"},
      {"unknown op", "op", "jump"},
  };
  for (const Case& c : cases) {
    json::object r = request("begin");
    r[c.key] = c.value;
    EXPECT_FALSE(isDevicePassageRequest("m1", r)) << c.name;
  }
  EXPECT_TRUE(isDevicePassageRequest("m1", request("lines")));
  PassageRig rig;
  json::object bad = request("begin");
  bad["op"] = "jump";
  Future<std::optional<json::object>> reply = rig.ask(bad);
  rig.loop.runUntilIdle();
  ASSERT_TRUE(reply.isComplete());
  EXPECT_FALSE(reply.value().has_value());
  EXPECT_TRUE(rig.second.asked.empty());
}

TEST(DevicePassagesTest, TheFocusedPaneAnswersWithTheRequestIds) {
  PassageRig rig;
  Future<std::optional<json::object>> reply = rig.ask(request("begin"));
  rig.loop.runUntilIdle();
  ASSERT_TRUE(reply.isComplete() && reply.value());
  const json::object& r = *reply.value();
  EXPECT_EQ(r.at("pane"), "a2");
  EXPECT_EQ(r.at("ok"), true);
  EXPECT_EQ(r.at("selectionId"), "sel-1") << "the pane's own fields never replace the ids";
  EXPECT_EQ(r.at("requestId"), "req-9");
  EXPECT_EQ(r.at("revision"), 3);
  EXPECT_EQ(r.at("machineId"), "m1");
  EXPECT_EQ(rig.second.asked.size(), 1u);
}

TEST(DevicePassagesTest, WithoutATargetTheReplyAsksToSelectThePane) {
  struct Case {
    const char* name;
    std::string op;
    std::string agentId;
    bool foreground;
    const char* pane;  // the pane that answers, or none
  };
  const Case cases[] = {
      {"another agent than the focused pane's", "begin", "a1", true, nullptr},
      {"app in the background", "begin", "a2", false, nullptr},
      {"cancel goes to any pane of the agent", "cancel", "a1", false, "a1"},
  };
  for (const Case& c : cases) {
    PassageRig rig;
    rig.foreground = c.foreground;
    Future<std::optional<json::object>> reply = rig.ask(request(c.op, c.agentId));
    rig.loop.runUntilIdle();
    ASSERT_TRUE(reply.isComplete() && reply.value()) << c.name;
    const json::object& r = *reply.value();
    if (c.pane) {
      EXPECT_EQ(r.at("pane"), c.pane) << c.name;
    } else {
      EXPECT_EQ(r.at("ok"), false) << c.name;
      EXPECT_EQ(r.at("error"), "Select that terminal pane in Corvane first.") << c.name;
      EXPECT_EQ(r.at("agentId"), json::value(c.agentId)) << c.name;
    }
  }
}

TEST(DevicePassagesTest, ASearchIsAnsweredOnlyWhileItsPaneStaysTheTarget) {
  for (bool moveFocus : {false, true}) {
    PassageRig rig;
    Future<std::optional<json::object>> reply = rig.ask(request("search"));
    rig.loop.runUntilIdle();
    ASSERT_TRUE(rig.second.search);
    EXPECT_FALSE(reply.isComplete());
    if (moveFocus) rig.w.setFocusedPaneId(rig.paneOne->id);
    rig.second.search->complete(json::object{{"ok", true}, {"matches", 2}});
    rig.loop.runUntilIdle();
    ASSERT_TRUE(reply.isComplete() && reply.value());
    const json::object& r = *reply.value();
    if (moveFocus) {
      EXPECT_EQ(r.at("error"), "Select that terminal pane in Corvane first.");
      EXPECT_FALSE(r.contains("matches"));
    } else {
      EXPECT_EQ(r.at("matches"), 2);
      EXPECT_EQ(r.at("requestId"), "req-9");
    }
  }
}

}  // namespace
}  // namespace corvane
