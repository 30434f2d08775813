#include "app/community/fork_link.h"

#include "app/core/uri_text.h"

namespace corvane {

namespace {

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool lowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// 8-4-4-4-12 lower-case hexadecimal digits.
bool isLowerUuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !lowerHex(s[i])) return false;
  }
  return true;
}

bool isStarterId(std::string_view s) {
  constexpr std::string_view prefix = "starter-";
  if (!s.starts_with(prefix)) return false;
  const std::string_view rest = s.substr(prefix.size());
  if (rest.empty() || rest.size() > 80) return false;
  for (char c : rest) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// A query component: "+" is a space, then percent-decoded.
std::optional<std::string> decodeQueryPart(std::string_view part) {
  std::string spaced(part);
  for (char& c : spaced)
    if (c == '+') c = ' ';
  return decodeUriComponent(spaced);
}

}  // namespace

std::optional<ForkLink> ForkLink::parse(std::string_view text) {
  if (text.size() > kMaxForkLinkLength) return std::nullopt;
  auto uri = parseAbsoluteUri(text);
  if (!uri || !uri->hasAuthority) return std::nullopt;
  if (!sameIgnoringAsciiCase(uri->scheme, "corvane") || !sameIgnoringAsciiCase(uri->host, "fork")) return std::nullopt;
  // A bare ":" after the host is a port too.
  const std::size_t hostEnd = static_cast<std::size_t>(uri->host.data() - text.data()) + uri->host.size();
  const std::string_view afterHost = text.substr(hostEnd);
  if (!uri->port.empty() || afterHost.starts_with(":") || !uri->userInfo.empty()) return std::nullopt;
  if (uri->fragment && !uri->fragment->empty()) return std::nullopt;

  // Exactly one segment: "/id".
  std::string_view path = uri->path;
  if (!path.starts_with("/")) return std::nullopt;
  path.remove_prefix(1);
  if (path.find('/') != std::string_view::npos) return std::nullopt;
  auto id = decodeUriComponent(path);
  if (!id) return std::nullopt;

  // Exactly one parameter name, "request", exactly once.
  if (!uri->query) return std::nullopt;
  std::optional<std::string> request;
  std::string_view query = *uri->query;
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      auto name = decodeQueryPart(piece.substr(0, eq));
      auto value = decodeQueryPart(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
      if (!name || !value || *name != "request" || request) return std::nullopt;
      request = std::move(*value);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  if (!request || !isLowerUuid(*request)) return std::nullopt;
  if (!isStarterId(*id) && !isLowerUuid(*id)) return std::nullopt;
  return ForkLink{std::move(*id), std::move(*request)};
}

}  // namespace corvane
