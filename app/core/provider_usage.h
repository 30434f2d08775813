// Provider usage readings as a machine's daemon answers "usage_read": per
// provider account its rate-limit windows with their used percentage, or a
// failed or signed-out reading with the sentence to show.
//
//   for (const ProviderUsage& u : parseUsageReadResult(reply)) {
//     if (const UsageWindow* w = u.tightest()) show(u.provider, w->usedPercent);
//   }
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json.hpp>

namespace corvane {

enum class UsageProvider { claude, codex };
enum class UsageStatus { loading, ok, failed, signedOut };

// "claude" or "codex".
const char* usageProviderName(UsageProvider provider);
// "Claude" or "Codex", the provider's word in the readings' sentences.
const char* usageProviderLabel(UsageProvider provider);

struct UsageWindow {
  std::string label;         // "Session", "Weekly", "5h", …
  double usedPercent = 0;    // finite, 0 to 100
  bool operator==(const UsageWindow&) const = default;
};

struct ProviderUsage {
  UsageProvider provider = UsageProvider::claude;
  UsageStatus status = UsageStatus::failed;
  std::vector<UsageWindow> windows;  // empty unless ok
  std::optional<std::string> message;
  std::optional<std::string> accountKey;  // the same key: the same account
  std::optional<std::string> account;     // the account's e-mail

  bool hasFigures() const { return status == UsageStatus::ok && !windows.empty(); }
  // The most used window (the earlier of equals), or none.
  const UsageWindow* tightest() const;
  bool operator==(const ProviderUsage&) const = default;
};

// Never fails: unknown shapes give no reading or a failed one.
std::vector<ProviderUsage> parseUsageReadResult(const boost::json::object& reply);
// The first finite candidate (numbers, decimal texts, other values' text
// form), clamped to 0 to 100; null candidates are skipped.
std::optional<double> parseUsedPercent(const std::vector<const boost::json::value*>& candidates);
// The failed or signed-out reading for an HTTP status (none: unreachable),
// or none when the status is a success.
std::optional<ProviderUsage> usageFailureFor(UsageProvider provider, std::optional<int64_t> httpStatus);
// "Limit", "30m", "5h", "Weekly", "30d" from a window's length in seconds.
std::string codexWindowLabel(const boost::json::value* seconds);

}  // namespace corvane
