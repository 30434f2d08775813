// A hub fork link, "corvane://fork/<id>?request=<request>": the published
// project to continue and the id of this fork request.
//
//   if (auto link = ForkLink::parse(text)) inbox.queue(*link);
//   link->url();  // the canonical text that is stored
//   link->key();  // "<id>/<request>": two links with one key are one link
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::size_t kMaxForkLinkLength = 240;

struct ForkLink {
  std::string id;       // "starter-" + 1 to 80 of [a-z0-9-], or a lower-case UUID
  std::string request;  // a lower-case UUID

  std::string key() const { return id + "/" + request; }
  std::string url() const { return "corvane://fork/" + id + "?request=" + request; }

  // None unless `text` (at most 240 bytes) is a URI of scheme corvane and
  // host fork (either in any case), without port, user information or
  // fragment, with exactly one percent-decoded path segment and exactly one
  // query parameter, `request`, once.
  static std::optional<ForkLink> parse(std::string_view text);

  bool operator==(const ForkLink&) const = default;
};

}  // namespace corvane
