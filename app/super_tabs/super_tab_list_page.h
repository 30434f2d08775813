// Readers of the Swarm list's answers: one page of the account's Swarm
// list and the waiting mentions of one Swarm. Each gives the page or fails
// with a format failure.
//
//   SuperTabListPage page = superTabListPage(answer);
//   if (page.next) ... ask for the page after it ...
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/super_tabs/super_tab_mentions.h"

namespace corvane {

// One Swarm of the account's list.
struct SuperTabListedSwarm {
  std::string id;
  std::string name;
  bool operator==(const SuperTabListedSwarm&) const = default;
};

// The list's count of a Swarm's waiting mentions and its digest.
struct SuperTabWaitingRecord {
  int64_t count = 0;
  std::string digest;
};

struct SuperTabListPage {
  std::vector<SuperTabListedSwarm> swarms;
  std::map<std::string, std::string> owners;
  std::map<std::string, SuperTabWaitingRecord> waiting;
  // The cursor of the next page; none (also for null) on the last.
  std::optional<std::string> next;
};

// Fails with "Invalid Swarm response.", "Missing tabs" or "Invalid tab".
SuperTabListPage superTabListPage(const boost::json::value& answer);
// The `mentions` of a waiting-mentions answer; "Invalid Swarm list." when
// it is not a list.
std::vector<SuperTabMention> superTabWaitingMentions(const boost::json::value& answer);

}  // namespace corvane
