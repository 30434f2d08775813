// A task conversation read with its step conversations: the steps are read
// beside the task, the view's list merges them by time, and a state read of
// a current task reads only the steps that fell behind.
#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_messages.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

const std::string kTaskParts = "/api/super-tabs/t1/parts";
const std::string kTaskChanges = "/api/super-tabs/t1/changes";

std::string messagesOf(const std::string& conversation) {
  return "/api/super-tabs/t1/conversations/" + conversation + "/messages";
}

json::object taskRowJson(const std::string& conversation, int64_t sequence, const std::string& at,
                         const std::string& kind = "composer") {
  return {{"id", conversation + "-" + std::to_string(sequence)},
          {"conversationId", conversation},
          {"text", "text"},
          {"sequence", sequence},
          {"createdAt", at},
          {"author", {{"kind", "person"}, {"id", "p2"}}},
          {"source", {{"kind", kind}}}};
}

json::object pageWith(json::array messages) { return {{"messages", std::move(messages)}, {"next", nullptr}}; }

class TaskStepsTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  std::unique_ptr<SuperTabController> controller;

  void start(SuperTabReading reading) {
    json::object parts = partsDocument("t1", {"lead"});
    auto& groups = parts["groups"].as_array();
    groups.push_back(groupPart("task", 1, {{"lastMessageSequence", 2}}));
    groups.push_back(groupPart("s2", 1, {{"reviewOf", "task"}, {"number", 2}, {"lastMessageSequence", 1}}));
    groups.push_back(groupPart("s1", 1, {{"reviewOf", "task"}, {"number", 1}, {"lastMessageSequence", 1}}));
    groups.push_back(groupPart("other", 1, {{"lastMessageSequence", 1}}));
    swarm.answer(kTaskParts, parts);
    swarm.answer(kTaskChanges, json::object{{"cursor", "c1"}});
    swarm.answer(messagesOf("task"), pageWith({taskRowJson("task", 1, "2026-01-01T10:00:00Z"),
                                               taskRowJson("task", 2, "2026-01-01T10:03:00Z")}));
    swarm.answer(messagesOf("s1"), pageWith({taskRowJson("s1", 1, "2026-01-01T10:01:00Z")}));
    swarm.answer(messagesOf("s2"), pageWith({taskRowJson("s2", 1, "2026-01-01T10:02:00Z", "update-request")}));
    for (const char* id : {"task", "s1", "s2"}) {
      swarm.answer(messagesOf(id) + "?after=", pageWith({}));
    }
    SuperTabControllerHooks hooks;
    hooks.call = swarm.call();
    hooks.writeLocalState = [](std::string) { return readyVoid(); };
    hooks.reading = reading;
    controller = std::make_unique<SuperTabController>(
        "t1", "p1", json::parse(R"({"tabId":"t1","accountId":"p1","selectedId":"task"})").as_object(),
        std::move(hooks), loop);
    controller->start();
    loop.runUntilIdle();
  }
  size_t readsOf(const std::string& conversation) {
    size_t n = 0;
    for (const auto& p : swarm.paths()) n += p.rfind(messagesOf(conversation), 0) == 0;
    return n;
  }
  std::vector<std::string> taskIds() {
    std::vector<std::string> out;
    SuperTabMessageList list = controller->messages().taskMessages("task");
    for (const auto& m : *list) out.push_back(m.id);
    return out;
  }
};

TEST_F(TaskStepsTest, TheSelectedTaskIsReadWithItsSteps) {
  start(SuperTabReading::standard());
  EXPECT_EQ(readsOf("task"), 1u);
  EXPECT_EQ(readsOf("s1"), 1u);
  EXPECT_EQ(readsOf("s2"), 1u);
  EXPECT_EQ(readsOf("other"), 0u);
  // By time, the step's update request left out.
  EXPECT_EQ(taskIds(), (std::vector<std::string>{"task-1", "s1-1", "task-2"}));
  // The same lists give the same merge.
  auto merged = controller->messages().taskMessages("task");
  EXPECT_EQ(controller->messages().taskMessages("task"), merged);
  // A conversation without steps lists its own messages.
  ASSERT_EQ(controller->messages().taskMessages("s1")->size(), 1u);
  // Steps that reach their last message are not read again with the task.
  controller->messages().loadMessages("task").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(readsOf("task"), 2u);
  EXPECT_EQ(readsOf("s1"), 1u);
  EXPECT_EQ(readsOf("s2"), 1u);
  // A step's read of another conversation reads no steps of its own.
  controller->messages().loadMessages("other").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(readsOf("other"), 1u);
  EXPECT_EQ(readsOf("s1"), 1u);
}

TEST_F(TaskStepsTest, AStateReadOfACurrentTaskReadsOnlyStepsThatFellBehind) {
  start(SuperTabReading::workspace());
  ASSERT_EQ(readsOf("task"), 1u);
  ASSERT_EQ(readsOf("s1"), 1u);
  auto before = controller->messages().taskMessages("task");
  // Nothing changed: the task is current and so are its steps.
  loop.advance(3s);
  EXPECT_EQ(readsOf("task"), 1u);
  EXPECT_EQ(readsOf("s1"), 1u);
  EXPECT_EQ(readsOf("s2"), 1u);
  // A new message in step s1 only.
  swarm.replies.erase(kTaskChanges);
  swarm.answer(kTaskChanges,
               json::object{{"cursor", "c2"},
                            {"groups", json::array{groupPart(
                                           "s1", 2, {{"reviewOf", "task"}, {"number", 1}, {"lastMessageSequence", 2}})}}});
  swarm.answer(messagesOf("s1") + "?after=1", pageWith({taskRowJson("s1", 2, "2026-01-01T10:04:00Z")}));
  loop.advance(3s);
  EXPECT_EQ(readsOf("task"), 1u);
  EXPECT_EQ(readsOf("s1"), 2u);
  EXPECT_EQ(readsOf("s2"), 1u);
  EXPECT_EQ(swarm.paths().back(), messagesOf("s1") + "?after=1");
  EXPECT_NE(controller->messages().taskMessages("task"), before);
  EXPECT_EQ(taskIds(), (std::vector<std::string>{"task-1", "s1-1", "task-2", "s1-2"}));
}

}  // namespace
}  // namespace corvane
