#include "app/super_tabs/super_tab_sidebar.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_test_support.h"
#include "app/super_tabs/super_tab_thread_test_support.h"

namespace corvane {
namespace {

using namespace super_tab_testing;
namespace json = boost::json;

class SidebarTest : public ThreadFixture {
 protected:
  SuperTabSidebar& bar() { return controller->sidebar(); }
  int notices = 0;
  void begin(json::object localDoc = {}) {
    SwarmSetup setup;
    setup.agents = {agentRow("a1"), agentRow("a2"), agentRow("a3")};
    setup.groups = {groupPart("c2", 1, {{"agentIds", json::array{"a1", "a2"}}})};
    setup.localDoc = std::move(localDoc);
    start(std::move(setup));
    controller->addListener([this] { ++notices; });
  }
  std::vector<std::string> terminalIds(const std::string& conversation) {
    std::vector<std::string> out;
    for (const auto& a : bar().terminalAgents(conversation)) out.push_back(a->id);
    return out;
  }
};

TEST_F(SidebarTest, TerminalsShowTheNamedAgentOrTheGroup) {
  begin();
  EXPECT_TRUE(terminalIds("c2").empty());  // the chat
  bar().selectTerminal("c2", std::string("a3"));  // not in the conversation
  EXPECT_TRUE(terminalIds("c2").empty());
  bar().selectGroupTerminals("c2");
  EXPECT_TRUE(bar().groupTerminalsOpen("c2"));
  EXPECT_EQ(terminalIds("c2"), (std::vector<std::string>{"a1", "a2"}));
  bar().selectTerminal("c2", std::string("a1"));
  EXPECT_FALSE(bar().groupTerminalsOpen("c2"));
  // Named agents of the pane show the pane's group.
  EXPECT_EQ(terminalIds("c2"), (std::vector<std::string>{"a1", "a2"}));
  // An agent that left the conversation: its group shows.
  controller->editLocalState().terminals["c2"] = "gone";
  EXPECT_EQ(terminalIds("c2"), (std::vector<std::string>{"a1", "a2"}));
  bar().selectTerminal("c2", std::nullopt);
  EXPECT_TRUE(terminalIds("c2").empty());
}

TEST_F(SidebarTest, TheDevicesPageHidesTerminalsAndTheSameTerminalLeavesIt) {
  begin();
  bar().selectGroupTerminals("c2");
  int64_t turn = controller->viewTurn();
  bar().selectDevices();
  EXPECT_TRUE(bar().devicesSelected());
  EXPECT_GT(controller->viewTurn(), turn);
  EXPECT_TRUE(terminalIds("c2").empty());
  EXPECT_FALSE(bar().groupTerminalsOpen("c2"));
  bar().selectGroupTerminals("c2");
  EXPECT_FALSE(bar().devicesSelected());
  bar().selectDevices();
  bar().leaveDevices();
  EXPECT_FALSE(bar().devicesSelected());
}

TEST_F(SidebarTest, SectionFlagsKeepTheirDefaultsAndToggle) {
  begin(obj(R"({"tabId":"t1","accountId":"p1","agentsGroupOpen":false})"));
  EXPECT_FALSE(controller->localState().agentsGroupOpen);
  EXPECT_TRUE(controller->localState().projectsGroupOpen);
  EXPECT_FALSE(controller->localState().topTeamsGroupOpen);
  bar().toggleTopTeamsGroup();
  bar().toggleAgentsGroup();
  EXPECT_TRUE(controller->localState().topTeamsGroupOpen);
  EXPECT_TRUE(controller->localState().agentsGroupOpen);
  bar().toggleMachineExpanded("mc1");
  EXPECT_TRUE(bar().isMachineExpanded("mc1"));
  bar().toggleMachineExpanded("mc1");
  EXPECT_FALSE(bar().isMachineExpanded("mc1"));
}

TEST_F(SidebarTest, DecisionsAsideChangeOnlyWhenSomethingChanges) {
  begin();
  bar().setDecisionsAside({"d1", "d2"}, true);
  loop.advance(std::chrono::seconds(1));
  int before = notices;
  size_t saves = saved.size();
  EXPECT_GT(saves, 0u);
  bar().setDecisionsAside({"d1"}, true);
  loop.advance(std::chrono::seconds(1));
  EXPECT_EQ(notices, before);
  EXPECT_EQ(saved.size(), saves);
  bar().forgetDecisionsAside([](const std::string& id) { return id == "d1"; });
  EXPECT_EQ(bar().decisionsAside(), (std::set<std::string>{"d2"}));
  EXPECT_EQ(notices, before);
}

}  // namespace
}  // namespace corvane
