#include "app/notify/notification_link.h"

#include <cstdint>
#include <cstdio>

#include "app/core/uri_text.h"

namespace corvane {

namespace {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string NotificationLink::build() const {
  if (machineId.empty() || agentId.empty()) return kNotificationLinkBase;
  std::string link = std::string(kNotificationLinkBase) + "/" + encodeUriComponent(machineId) + "/" +
                     encodeUriComponent(agentId);
  if (link.size() > kMaxNotificationLinkLength) return kNotificationLinkBase;
  return link;
}

std::optional<NotificationLink> NotificationLink::parse(std::string_view text) {
  if (text.size() >= 482) return std::nullopt;
  auto uri = parseAbsoluteUri(text);
  if (!uri || !uri->hasAuthority) return std::nullopt;
  if (!equalsIgnoringAsciiCase(uri->scheme, "corvane") || !equalsIgnoringAsciiCase(uri->host, "notification")) {
    return std::nullopt;
  }
  // A bare ":" after the host is a port too.
  const std::string_view afterHost = text.substr(text.find("//") + 2 + uri->host.size());
  if (!uri->port.empty() || afterHost.starts_with(":") || uri->hasUserInfo || uri->query || uri->fragment) {
    return std::nullopt;
  }
  std::string_view path = uri->path;
  if (path.empty() || path == "/") return NotificationLink{};
  path.remove_prefix(1);
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view first = path.substr(0, slash);
  const std::string_view second = path.substr(slash + 1);
  if (first.empty() || second.empty() || second.find('/') != std::string_view::npos) return std::nullopt;
  auto machine = decodeUriComponent(first);
  auto agent = decodeUriComponent(second);
  if (!machine || !agent) return std::nullopt;
  return NotificationLink{std::move(*machine), std::move(*agent)};
}

std::string windowsToastTag(std::string_view id) {
  uint32_t hash = 0x811c9dc5u;
  for (char c : id) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", hash);
  return std::string("corvane-") + hex;
}

}  // namespace corvane
