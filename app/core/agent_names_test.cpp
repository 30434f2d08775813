#include "app/core/agent_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace corvane {
namespace {

TEST(AgentNamesTest, FreshNamesAvoidThoseInUseWithoutRegardToCase) {
  std::mt19937 random(7);
  for (int i = 0; i < 500; ++i) {
    std::string name = freshAgentName({"Atlas", "nova"}, &random);
    EXPECT_NE(name, "Atlas");
    EXPECT_NE(name, "Nova");
  }
  std::vector<std::string> all;
  for (std::string_view n : agentNamePool()) {
    std::string upper(n);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    all.push_back(upper);
  }
  const std::string any = freshAgentName(all, &random);
  EXPECT_NE(std::find(agentNamePool().begin(), agentNamePool().end(), any), agentNamePool().end());
}

TEST(AgentNamesTest, CloneAndForkNames) {
  struct Case {
    const char* name;
    const char* clone;
    const char* fork;
  } cases[] = {
      {"Atlas", "Atlas - clone", "Atlas - fork"},
      {"  Nova ", "Nova - clone", "Nova - fork"},
      {"   ", "Corvane - clone", "Corvane - fork"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cloneNameFor(c.name), c.clone);
    EXPECT_EQ(forkNameFor(c.name), c.fork);
  }
}

}  // namespace
}  // namespace corvane
