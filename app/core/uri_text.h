// Checking and splitting absolute URIs, and decoding percent-escaped
// components, without changing the text (no normalisation).
//
//   auto uri = parseAbsoluteUri(text);
//   if (uri && (uri->scheme == "https" || uri->scheme == "http")) ...
//   std::optional<std::string> id = decodeUriComponent("a%2Fb");  // "a/b"
//
// The syntax is the generic one (scheme ":" ["//" authority] path ["?"
// query] ["#" fragment]); characters outside ASCII are allowed in every
// part after the scheme, ASCII white space, controls and the characters
// `<>"{}|\^` and backquote are not, and every "%" must begin two hex digits.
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

// The parts of `text` when it is an absolute URI, else none.
std::optional<UriParts> parseAbsoluteUri(std::string_view text);

// Percent-decodes `text` ("+" stays "+"); none when an escape is malformed
// or the decoded bytes are not valid UTF-8.
std::optional<std::string> decodeUriComponent(std::string_view text);

}  // namespace corvane
