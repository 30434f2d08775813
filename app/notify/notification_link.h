// The launch link a clicked system notification hands back
// ("corvane://notification/<machine>/<agent>") and the toast tag the
// runner replaces and withdraws notifications by.
//
//   std::string link = NotificationLink{"m1", "a1"}.build();
//   if (auto parsed = NotificationLink::parse(link)) open(parsed->machineId, parsed->agentId);
//   windowsToastTag("corvane-agent:m1/a1");  // "corvane-" + 8 hex digits
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr char kNotificationLinkBase[] = "corvane://notification";
// Longest link built with ids; a longer one loses them.
inline constexpr std::size_t kMaxNotificationLinkLength = 240;

struct NotificationLink {
  std::string machineId;
  std::string agentId;

  // The base link plus both ids percent-encoded as path segments; just the
  // base when either id is empty or the whole would exceed 240 characters.
  std::string build() const;
  // None unless `text` (under 482 UTF-8 bytes) is the base link, or the base
  // link with exactly two non-empty, well-encoded path segments, without
  // port, user information, query or fragment.
  static std::optional<NotificationLink> parse(std::string_view text);

  bool operator==(const NotificationLink&) const = default;
};

// "corvane-" and the 32-bit FNV-1a hash of `id`'s UTF-8 bytes as 8
// lower-case hex digits.
std::string windowsToastTag(std::string_view id);

}  // namespace corvane
