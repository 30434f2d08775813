// Names for new, cloned and forked agents.
//
//   std::string name = freshAgentName({"Atlas", "nova"});   // a pool name not in use
//   cloneNameFor("Atlas");                                  // "Atlas - clone"
#pragma once

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The 200 given names new agents draw from.
const std::array<std::string_view, 200>& agentNamePool();

// A random pool name not in `inUse` (compared without regard to case);
// when every one is in use, a random one of the whole pool. `random`
// defaults to an unseeded process-wide generator.
std::string freshAgentName(const std::vector<std::string>& inUse, std::mt19937* random = nullptr);
// The trimmed name (or "Corvane" when blank) + " - clone" / " - fork".
std::string cloneNameFor(std::string_view name);
std::string forkNameFor(std::string_view name);

}  // namespace corvane
