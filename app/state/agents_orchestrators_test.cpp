#include <gtest/gtest.h>

#include "app/state/agents_loopback_test_support.h"

namespace corvane {
namespace {

using fake::ScriptedReply;
using testing::AgentsLoopbackFixture;

const std::string kProject = "00112233445566778899aabbccddeeff";

class AgentOrchestratorsTest : public AgentsLoopbackFixture {
 protected:
  void SetUp() override {
    AgentsLoopbackFixture::SetUp();
    machines.table["machine-2"] = testing::connectedMachine("Laptop");
    daemon.reply("orchestrator", ScriptedReply::with({{"project", json::object{{"id", kProject}, {"revision", 1},
                                                                               {"state", "active"}}}}));
  }
  size_t statusReads() const { return daemon.receivedOfType("orchestrator").size(); }
};

TEST_F(AgentOrchestratorsTest, OneControllerPerMachineAndProjectFollowsItsChanges) {
  auto c = agents().orchestratorProject("machine-1", kProject);
  EXPECT_EQ(agents().orchestratorProject("machine-1", kProject), c);
  auto elsewhere = agents().orchestratorProject("machine-2", kProject);
  EXPECT_NE(elsewhere, c);
  c->watch();
  ASSERT_TRUE(waitFor([&] { return c->state() == "active"; }));
  EXPECT_EQ(statusReads(), 1u);

  for (const char* from : {"machine-2", "machine-1", "machine-1"})
    agents().handleEvent(from, testing::eventFrame("orchestrator_changed", {{"id", kProject}})).ignore();
  agents().handleEvent("machine-1", testing::eventFrame("orchestrator_changed", {{"id", "unknown"}})).ignore();
  loop.advance(std::chrono::milliseconds(180));
  ASSERT_TRUE(waitFor([&] { return statusReads() == 2u; }));
  settle();
  EXPECT_EQ(statusReads(), 2u) << "changes within the fold make one read";
  c->unwatch();
}

TEST_F(AgentOrchestratorsTest, TheRequestsRefuseAnUnusableMachine) {
  machines.table["machine-1"].connected = false;
  auto c = agents().orchestratorProject("machine-1", kProject);
  c->watch();
  ASSERT_TRUE(waitFor([&] { return c->error().has_value(); }));
  EXPECT_EQ(c->error(), "Bad state: Connect this machine to start an orchestrator project.");
  c->unwatch();
}

TEST_F(AgentOrchestratorsTest, TheAccountClearDisposesAndForgetsThem) {
  auto c = agents().orchestratorProject("machine-1", kProject);
  c->watch();
  ASSERT_TRUE(waitFor([&] { return c->project().has_value(); }));
  agents().disposeOrchestrators();
  EXPECT_TRUE(c->disposed());
  EXPECT_FALSE(c->polling());
  EXPECT_EQ(agents().orchestratorCount(), 0u);
  EXPECT_NE(agents().orchestratorProject("machine-1", kProject), c) << "a disposed controller is never reused";
}

}  // namespace
}  // namespace corvane
