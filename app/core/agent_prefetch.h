// The seam between first-run set-up and agent creation for the agents' own
// tools: set-up may start their downloads early, and creating an agent asks
// whether it must wait for one. No download is started in this system, so
// there is never anything to wait for.
//
//   AgentPrefetch prefetch([](const std::string& line) { appLog().info("setup", line); });
//   if (auto wait = prefetch.waitFor("claude", waitsForDownload)) co_await *wait;
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

class AgentPrefetch {
 public:
  explicit AgentPrefetch(std::function<void(const std::string& line)> log) : log_(std::move(log)) {}

  // Runs the start action (which starts nothing) and returns at once.
  void start();
  // The registered download of `engine` to wait for, or none.
  std::optional<Future<void>> waitFor(const std::string& engine, bool waitsForDownload) const;

 private:
  std::function<void(const std::string&)> log_;
  std::map<std::string, Future<void>> downloads_;
  std::map<std::string, MonoTime> startedAt_;
  std::set<std::string> finished_;
};

}  // namespace corvane
