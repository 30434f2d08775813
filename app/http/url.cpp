#include "app/http/url.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace corvane {

namespace {
int defaultPort(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return 0;
}
}  // namespace

Url Url::parse(const std::string& text) {
  Url u;
  auto sep = text.find("://");
  if (sep == std::string::npos) throw std::invalid_argument("not an absolute address: " + text);
  u.scheme = text.substr(0, sep);
  std::transform(u.scheme.begin(), u.scheme.end(), u.scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (defaultPort(u.scheme) == 0) throw std::invalid_argument("unsupported scheme: " + u.scheme);
  std::string rest = text.substr(sep + 3);
  auto slash = rest.find_first_of("/?");
  std::string authority = rest.substr(0, slash);
  std::string tail = slash == std::string::npos ? "" : rest.substr(slash);
  if (authority.find('@') != std::string::npos) throw std::invalid_argument("user info is not supported");
  std::string portText;
  if (!authority.empty() && authority[0] == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos) throw std::invalid_argument("bad IPv6 host");
    u.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') throw std::invalid_argument("bad authority");
      portText = authority.substr(close + 2);
    }
  } else {
    auto colon = authority.rfind(':');
    u.host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  std::transform(u.host.begin(), u.host.end(), u.host.begin(), [](unsigned char c) { return std::tolower(c); });
  if (u.host.empty()) throw std::invalid_argument("address has no host");
  if (portText.empty()) {
    u.port = defaultPort(u.scheme);
  } else {
    if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), ::isdigit))
      throw std::invalid_argument("bad port");
    u.port = std::stoi(portText);
    if (u.port < 1 || u.port > 65535) throw std::invalid_argument("bad port");
  }
  auto q = tail.find('?');
  u.path = tail.substr(0, q);
  if (q != std::string::npos) u.query = tail.substr(q + 1);
  auto hash = u.query.find('#');
  if (hash != std::string::npos) u.query.resize(hash);
  hash = u.path.find('#');
  if (hash != std::string::npos) u.path.resize(hash);
  if (u.path.empty()) u.path = "/";
  return u;
}

namespace {
std::string bracketed(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }
}  // namespace

std::string Url::hostHeader() const { return bracketed(host) + ":" + std::to_string(port); }

std::string Url::toString() const {
  std::string out = scheme + "://" + bracketed(host);
  if (port != defaultPort(scheme)) out += ":" + std::to_string(port);
  // A bare origin stays bare, so a base can be extended with a path.
  if (path == "/" && query.empty()) return out;
  return out + target();
}

std::string percentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (alnum || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace corvane
