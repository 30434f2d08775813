// Provider usage readings as a machine's daemon answers "usage_read": per
// provider account its rate-limit windows with their used percentage, or a
// failed or signed-out reading with the sentence to show.
//
//   for (const ProviderUsage& u : parseUsageReadResult(reply)) {
//     if (const UsageWindow* w = u.tightest()) show(u.provider, w->usedPercent);
//   }
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "ui/foundation/clock.h"

namespace corvane {

enum class UsageProvider { claude, codex };
enum class UsageStatus { loading, ok, failed, signedOut };

// "claude" or "codex".
const char* usageProviderName(UsageProvider provider);
// "Claude" or "Codex", the provider's word in the readings' sentences.
const char* usageProviderLabel(UsageProvider provider);

struct UsageWindow {
  UsageWindow() = default;
  UsageWindow(std::string l, double used, std::optional<WallTime> resets = std::nullopt)
      : label(std::move(l)), usedPercent(used), resetsAt(resets) {}
  std::string label;         // "Session", "Weekly", "5h", …
  double usedPercent = 0;    // finite, 0 to 100
  std::optional<WallTime> resetsAt;
  bool operator==(const UsageWindow&) const = default;
};

struct ProviderUsage {
  UsageProvider provider = UsageProvider::claude;
  UsageStatus status = UsageStatus::failed;
  std::vector<UsageWindow> windows;  // empty unless ok
  std::optional<std::string> message;
  std::optional<std::string> accountKey;  // the same key: the same account
  std::optional<std::string> account;     // the account's e-mail
  std::optional<WallTime> readAt;         // ok readings only

  bool hasFigures() const { return status == UsageStatus::ok && !windows.empty(); }
  // The most used window (the earlier of equals), or none.
  const UsageWindow* tightest() const;
  bool operator==(const ProviderUsage&) const = default;
};

// The usage readings of one of the account's own machines.
struct MachineUsage {
  bool local = false;
  std::string machineName;
  std::vector<ProviderUsage> readings;  // never empty
};

// One subscription account as the models menu lists it.
struct UsageAccount {
  ProviderUsage reading;
  bool local = false;                 // this computer's own reading
  std::vector<std::string> machines;  // the other machines reading it
  bool operator==(const UsageAccount&) const = default;
};

// A reset time beyond any date-time.
struct UsageReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Unknown shapes give no reading or a failed one; ok readings carry
// `readAt`. Throws UsageReadError only for an unrepresentable reset time.
std::vector<ProviderUsage> parseUsageReadResult(const boost::json::object& reply,
                                                std::optional<WallTime> readAt = std::nullopt);
// Seconds, or milliseconds above 10^10, as a number or a numeric text; else
// an ISO 8601 text. Throws UsageReadError beyond 10^8 days from the epoch.
std::optional<WallTime> parseResetTimestamp(const boost::json::value* raw);
// "45m", "3h 12m", "2d 5h" until the window resets; none without a reset
// time or less than a minute ahead.
std::optional<std::string> resetsInLabel(const UsageWindow& window, WallTime now);
// Claude accounts, then Codex: this computer's reading first (whatever its
// status), then one account per key among the other machines' figures.
std::vector<UsageAccount> groupUsageAccounts(const std::vector<ProviderUsage>& local,
                                             const std::vector<MachineUsage>& remote);
// The first finite candidate (numbers, decimal texts, other values' text
// form), clamped to 0 to 100; null candidates are skipped.
std::optional<double> parseUsedPercent(const std::vector<const boost::json::value*>& candidates);
// The failed or signed-out reading for an HTTP status (none: unreachable),
// or none when the status is a success.
std::optional<ProviderUsage> usageFailureFor(UsageProvider provider, std::optional<int64_t> httpStatus);
// "Limit", "30m", "5h", "Weekly", "30d" from a window's length in seconds.
std::string codexWindowLabel(const boost::json::value* seconds);

}  // namespace corvane
