// A pull request as the workspace shows it: number, state and page address,
// read from a daemon's `git_pull_request` answer.
//
//   std::optional<PullRequestStatus> pr = PullRequestStatus::fromResult(&reply);
//   if (pr) label = "#" + std::to_string(pr->number) + " " + pr->state;
#pragma once

#include <boost/json/object.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct PullRequestStatus {
  int number = 0;
  std::string state;  // "Draft", "Open", "Merged" or "Closed"
  std::string url;

  // A status when "status" is "found", "number" a positive integer,
  // "state" one of the four and "url" a secure GitHub page whose path ends
  // with "/pull/" and the number; otherwise none. Never throws.
  static std::optional<PullRequestStatus> fromResult(const boost::json::object* result);
  bool operator==(const PullRequestStatus&) const = default;
};

// The number formed by the digits that end `url` right after "/pull/".
std::optional<int> pullRequestNumberOf(std::string_view url);

}  // namespace corvane
