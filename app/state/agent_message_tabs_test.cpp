#include "app/state/agent_message_tabs.h"

#include <gtest/gtest.h>

#include "app/state/agents_test_support.h"

namespace corvane {
namespace {

TerminalPanePtr paneOf(int id, const std::string& machineId, const std::string& agentId) {
  return std::make_shared<TerminalPane>(id, machineId, agentId);
}

class AgentMessageTabsTest : public testing::AgentsFixture {
 protected:
  AgentMessageTabsTest() {
    AgentMachineFacts friendBox = testing::connectedMachine("Friend's box");
    friendBox.shared = true;
    machines.table["friend"] = friendBox;
    AgentMachineFacts asleep = testing::connectedMachine("Laptop");
    asleep.nodeOnline = false;
    machines.table["asleep"] = asleep;
  }
  SwarmPtr tab(const std::string& id, std::vector<TerminalPanePtr> panes) {
    auto t = std::make_shared<Swarm>(id);
    t->panes = std::move(panes);
    return t;
  }
};

TEST_F(AgentMessageTabsTest, MembersMachinesAndMessagingAgents) {
  auto mixed = tab("desk-1", {paneOf(1, "remote", "r1"), paneOf(2, "friend", "f1"), paneOf(3, "own", "o1"),
                              paneOf(4, "gone", "g1"), paneOf(5, "remote", "r1"), paneOf(6, "asleep", "s1"),
                              std::make_shared<TerminalPane>(7, "remote")});
  EXPECT_EQ(agentMessageMembers(*mixed, machines), (std::vector<std::string>{"own", "remote", "gone", "asleep"}));
  EXPECT_EQ(agentMessageMachines(*mixed, machines), (std::vector<std::string>{"own", "remote"}));
  EXPECT_EQ(messagingCorvanes(*mixed, machines), 4);  // r1 once, not f1, not the plain pane
}

TEST_F(AgentMessageTabsTest, RemoteTabs) {
  auto twoHereOneThere = tab("desk-1", {paneOf(1, "own", "o1"), paneOf(2, "own", "o2"), paneOf(3, "remote", "r1")});
  auto onlyOne = tab("desk-2", {paneOf(4, "remote", "r2")});
  auto onlyHere = tab("desk-3", {paneOf(5, "own", "o1"), paneOf(6, "own", "o3")});
  auto notOffered = tab("local-4", {paneOf(7, "own", "o1"), paneOf(8, "remote", "r1")});
  auto offered = [](const std::string& id) { return id.starts_with("desk-"); };
  EXPECT_EQ(agentMessagesRemoteTabs({twoHereOneThere, onlyOne, onlyHere, notOffered}, machines, offered),
            (std::vector<RemoteMessageTab>{{{"remote"}, "desk-1"}}));
}

}  // namespace
}  // namespace corvane
