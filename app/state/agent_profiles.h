// The Claude or Codex account profiles this computer's daemon knows for a
// machine, as the agent pickers list them, with how much of each profile's
// tightest usage limit is left. Usage is read at most 8 times per listing
// (none for a single profile) and kept for 300 s.
//
//   AgentProfiles profiles(machines, listProfiles, codexHome, usageLeft);
//   std::vector<AgentProfile> list = co_await profiles.agentProfiles("m1", "codex");
//
// UI loop only; never fails (a failed listing is an empty list).
#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/state/agents_machines.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

// The first 16 lower-case hex digits of SHA-256 over
// machine id + ":" + engine + ":" + path ("default" for the default profile).
std::string swarmProfileId(const std::string& machineId, const std::string& engine, const std::string& path);
// Percent left (0 to 100, rounded) of the tightest window of a "usage_read"
// answer: for a legacy profile the engine's provider reading, else the
// first; none without a reading or a window.
std::optional<int64_t> profileUsageLeft(const boost::json::object& reply, const std::string& engine, bool legacy);

struct AgentProfile {
  std::string id = {};
  std::string home = {};  // "default", else the profile's folder
  std::string label = {};
  bool offered = true;
  bool canOffer = false;
  std::optional<int64_t> left = {};  // percent of the tightest limit left
  bool operator==(const AgentProfile&) const = default;
};

class AgentProfiles final : public Controller {
 public:
  static constexpr int kUsageReads = 8;
  static constexpr Duration kUsageFresh = std::chrono::seconds(300);
  // The daemon's `claude_profiles_list` / `codex_profiles_list` answer.
  using ListProfiles = std::function<Future<boost::json::object>(const std::string& machineId, const std::string& engine,
                                                                 std::vector<std::string> observedPaths)>;
  // Percent left of the tightest window of a `usage_read` answer: for a
  // legacy profile the engine's provider reading, else the first reading.
  using UsageLeft =
      std::function<std::optional<int64_t>(const boost::json::object& reply, const std::string& engine, bool legacy)>;

  AgentProfiles(AgentsMachines& machines, ListProfiles list, std::function<std::string()> codexDefaultHome,
                UsageLeft usageLeft)
      : machines_(machines),
        list_(std::move(list)),
        codexDefaultHome_(std::move(codexDefaultHome)),
        usageLeft_(std::move(usageLeft)) {}

  Future<std::vector<AgentProfile>> agentProfiles(std::string machineId, std::string engine);

 private:
  struct Usage {
    MonoTime at;
    std::optional<int64_t> left;
  };
  using UsageKey = std::tuple<std::string, std::string, std::string>;
  Future<void> readUsage(UsageKey key, bool legacy);

  AgentsMachines& machines_;
  ListProfiles list_;
  std::function<std::string()> codexDefaultHome_;
  UsageLeft usageLeft_;
  std::map<UsageKey, Usage> usage_;
};

}  // namespace corvane
