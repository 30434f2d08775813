// The Swarm's pulse (asks, work in progress, tasks), read only for its
// checks: a pulse that fails them is dropped on its own, and the snapshot
// keeps nothing of the others.
//
//   std::map<std::string, SuperTabPulse> pulses = SuperTabPulse::readAll(state["pulse"]);
#pragma once

#include <boost/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class SuperTabPulseRule { asks, idle, lost, held };

// "SuperTabPulseRule.asks" and the like.
std::string superTabText(SuperTabPulseRule rule);

struct SuperTabPulse {
  // None when `v` is not an object or fails a check.
  static std::optional<SuperTabPulse> read(const boost::json::value& v);
  // Every entry of an object that reads as a pulse; empty for a non-object.
  static std::map<std::string, SuperTabPulse> readAll(const boost::json::value& v);
};

}  // namespace corvane
