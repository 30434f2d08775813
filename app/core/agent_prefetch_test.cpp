#include "app/core/agent_prefetch.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(AgentPrefetchTest, ThereIsNeverAnythingToWaitFor) {
  std::vector<std::string> lines;
  AgentPrefetch prefetch([&](const std::string& line) { lines.push_back(line); });
  for (bool started : {false, true}) {
    if (started) prefetch.start();
    for (const char* engine : {"claude", "codex", "", "unknown"}) {
      EXPECT_EQ(prefetch.waitFor(engine, true), std::nullopt);
      EXPECT_EQ(prefetch.waitFor(engine, false), std::nullopt);
    }
  }
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace corvane
