#include "app/super_tabs/super_tab_my_agents.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace corvane {

namespace {

std::string lowerName(const SuperTabAgent& agent) {
  std::string name = agent.displayName ? *agent.displayName : agent.name;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  return name;
}

bool isPersonsAgent(const SuperTabAgent& agent, std::string_view personId) {
  if (agent.myAgent) return *agent.myAgent;
  return agent.contributorId == personId && (!agent.buddyPersonId || *agent.buddyPersonId == personId);
}

}  // namespace

std::vector<SuperTabAgent> superTabMyAgents(const SuperTabSnapshot& snapshot, std::string_view personId) {
  std::vector<SuperTabAgent> mine;
  for (const auto& agent : snapshot.agents) {
    if (isPersonsAgent(*agent, personId)) mine.push_back(*agent);
  }
  std::stable_sort(mine.begin(), mine.end(), [](const SuperTabAgent& a, const SuperTabAgent& b) {
    bool aBuddy = a.buddyPersonId.has_value(), bBuddy = b.buddyPersonId.has_value();
    if (aBuddy != bBuddy) return aBuddy;
    return lowerName(a) < lowerName(b);
  });
  return mine;
}

bool superTabAgentIsPm(const SuperTabSnapshot& snapshot, const SuperTabAgent& agent) {
  if (agent.kind) return *agent.kind == "pm";
  return snapshot.isLead(agent.id);
}

}  // namespace corvane
