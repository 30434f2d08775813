// Checking and splitting absolute URIs, and decoding percent-escaped
// components, without changing the text (no normalisation).
//
//   auto uri = parseAbsoluteUri(text);
//   if (uri && uri->hasAuthority) ...
//   std::optional<std::string> id = decodeUriComponent("a%2Fb");  // "a/b"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct UriParts {
  std::string_view scheme;  // as written (the caller compares in lower case)
  bool hasAuthority = false;
  std::string_view userInfo;  // empty without "@"
  bool hasUserInfo = false;
  std::string_view host;  // brackets kept for an IP literal
  std::string_view port;  // digits only; empty without ":" or after a bare ":"
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

// The parts of `text` when it is an absolute URI, else none. The syntax is
// the generic one: scheme ":" ["//" authority] path ["?" query] ["#"
// fragment]. Characters outside ASCII are allowed after the scheme; ASCII
// white space, controls, `<>"{}|\^` and backquote are not; every "%" must
// begin two hex digits.
std::optional<UriParts> parseAbsoluteUri(std::string_view text);

// Percent-decodes `text` ("+" stays "+"); none when an escape is malformed
// or the decoded bytes are not valid UTF-8.
std::optional<std::string> decodeUriComponent(std::string_view text);

// Percent-encodes every byte but the letters, digits and `-_.!~*'()`, as a
// URI component (UTF-8 bytes as they are given).
std::string encodeUriComponent(std::string_view text);

}  // namespace corvane
