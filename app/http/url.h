// A parsed absolute http(s)/ws(s) address.
//
//   Url u = Url::parse("ws://127.0.0.1:18473/ws?x=1");   // u.port == 18473
//
// parse() throws std::invalid_argument for anything else.
#pragma once

#include <string>

namespace corvane {

struct Url {
  std::string scheme;  // lower case
  std::string host;    // without brackets for IPv6
  int port = 0;        // explicit or the scheme's default
  std::string path;    // "/" when empty
  std::string query;   // without "?"

  static Url parse(const std::string& text);
  // Path and "?query" when there is one.
  std::string target() const { return query.empty() ? path : path + "?" + query; }
  std::string toString() const;
  // "host:port" for a Host header, an IPv6 host in brackets.
  std::string hostHeader() const;
  bool isLoopbackHost() const { return host == "127.0.0.1" || host == "localhost"; }
  bool secure() const { return scheme == "https" || scheme == "wss"; }
  bool sameOrigin(const Url& o) const { return scheme == o.scheme && host == o.host && port == o.port; }
};

// Everything but letters, digits and "-._~" percent-encoded (upper-case hex).
std::string percentEncode(const std::string& text);

}  // namespace corvane
