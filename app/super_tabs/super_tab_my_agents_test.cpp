#include "app/super_tabs/super_tab_my_agents.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_test_support.h"

namespace corvane {
namespace {

using namespace super_tab_testing;

// p1's: "zed" (contributed), "Amy" (contributed), "pal" (p1's buddy), "given"
// (myAgent true, contributed by p2). Not p1's: "held" (myAgent false though
// p1 contributed it), "other" (p2's buddy contributed by p1), "far" (p2's).
const char* kAgentsState = R"({"id":"s1","name":"Team","ownerId":"p1","version":1,"invitations":[],
  "people":[{"id":"p1","email":"a@x","role":"owner"}],
  "agents":[{"id":"zed","name":"zed","machineId":"m","corvaneId":"1","contributorId":"p1","configuration":{}},
            {"id":"amy","name":"x","displayName":"Amy","machineId":"m","corvaneId":"2","contributorId":"p1","configuration":{},"kind":"worker"},
            {"id":"pal","name":"Pal","machineId":"m","corvaneId":"3","contributorId":"p1","configuration":{},"buddyOf":{"personId":"p1"}},
            {"id":"given","name":"Bea","machineId":"m","corvaneId":"4","contributorId":"p2","configuration":{},"myAgent":true},
            {"id":"held","name":"Held","machineId":"m","corvaneId":"5","contributorId":"p1","configuration":{},"myAgent":false},
            {"id":"other","name":"Oth","machineId":"m","corvaneId":"6","contributorId":"p1","configuration":{},"buddyOf":{"personId":"p2"}},
            {"id":"far","name":"Far","machineId":"m","corvaneId":"7","contributorId":"p2","configuration":{},"kind":"pm"}],
  "conversations":[{"id":"lc","title":"Lead","agentIds":["zed"],"leadId":"zed","brief":"","projectId":"pr"}],
  "projects":[{"id":"pr","name":"App","ownerId":"p1","leadConversationId":"lc"}]})";

TEST(SuperTabMyAgentsTest, ThePersonsAgentsBuddiesFirstByName) {
  SuperTabSnapshot s = SuperTabSnapshot::fromJson(obj(kAgentsState));
  std::vector<std::string> ids;
  for (const auto& a : superTabMyAgents(s, "p1")) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"pal", "amy", "given", "zed"}));
}

TEST(SuperTabMyAgentsTest, ProjectManagers) {
  SuperTabSnapshot s = SuperTabSnapshot::fromJson(obj(kAgentsState));
  struct Case {
    const char* id;
    bool pm;
  };
  const Case cases[] = {{"zed", true}, {"amy", false}, {"far", true}, {"pal", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(superTabAgentIsPm(s, *s.agent(c.id)), c.pm);
  }
}

}  // namespace
}  // namespace corvane
