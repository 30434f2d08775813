#include "app/core/pull_request_status.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace corvane {

namespace json = boost::json;

std::optional<int> pullRequestNumberOf(std::string_view url) {
  std::size_t digits = url.size();
  while (digits > 0 && url[digits - 1] >= '0' && url[digits - 1] <= '9') --digits;
  constexpr std::string_view kPull = "/pull/";
  if (digits == url.size() || digits < kPull.size() || url.substr(digits - kPull.size(), kPull.size()) != kPull)
    return std::nullopt;
  int n = 0;
  const char* end = url.data() + url.size();
  auto [ptr, ec] = std::from_chars(url.data() + digits, end, n);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return n;
}

namespace {

// https://github.com/<path>, without white space or control characters;
// the path is the part before any query or fragment.
std::optional<std::string_view> githubPagePath(std::string_view url) {
  constexpr std::string_view kHost = "https://github.com/";
  if (url.size() > 2048 || url.substr(0, kHost.size()) != kHost) return std::nullopt;
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  }
  std::string_view path = url.substr(kHost.size() - 1);
  return path.substr(0, path.find_first_of("?#"));
}

}  // namespace

std::optional<PullRequestStatus> PullRequestStatus::fromResult(const json::object* result) {
  if (!result) return std::nullopt;
  const json::value* status = result->if_contains("status");
  if (!status || !status->is_string() || status->get_string() != "found") return std::nullopt;
  const json::value* number = result->if_contains("number");
  std::optional<int64_t> n;
  if (number && number->is_int64()) n = number->get_int64();
  if (number && number->is_uint64() && number->get_uint64() <= static_cast<uint64_t>(INT64_MAX))
    n = static_cast<int64_t>(number->get_uint64());
  if (number && number->is_double()) {
    const double d = number->get_double();
    if (d == static_cast<double>(static_cast<int64_t>(d))) n = static_cast<int64_t>(d);
  }
  if (!n || *n <= 0 || *n > INT32_MAX) return std::nullopt;
  const json::value* state = result->if_contains("state");
  constexpr std::array<std::string_view, 4> kStates{"Draft", "Open", "Merged", "Closed"};
  if (!state || !state->is_string()) return std::nullopt;
  const std::string_view stateText = state->get_string();
  if (std::find(kStates.begin(), kStates.end(), stateText) == kStates.end()) return std::nullopt;
  const json::value* url = result->if_contains("url");
  if (!url || !url->is_string()) return std::nullopt;
  const std::string_view urlText = url->get_string();
  std::optional<std::string_view> path = githubPagePath(urlText);
  if (!path || pullRequestNumberOf(*path) != static_cast<int>(*n)) return std::nullopt;
  return PullRequestStatus{static_cast<int>(*n), std::string(stateText), std::string(urlText)};
}

}  // namespace corvane
