#include "app/logging/log_redaction.h"

#include <array>
#include <charconv>
#include <optional>

#include "app/logging/log_text.h"
#include "app/platform/ascii_text.h"

namespace corvane {

namespace {

constexpr std::string_view kRedacted = "<redacted>";

bool isWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// `word` is lower case.
bool hasAtCi(std::string_view s, size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (lower(s[at + i]) != word[i]) return false;
  }
  return true;
}
bool containsCi(std::string_view s, std::string_view word) {
  if (word.size() > s.size()) return false;
  for (size_t i = 0; i + word.size() <= s.size(); ++i) {
    if (hasAtCi(s, i, word)) return true;
  }
  return false;
}
template <size_t N>
bool containsAnyCi(std::string_view s, const std::array<std::string_view, N>& words) {
  for (auto w : words) {
    if (containsCi(s, w)) return true;
  }
  return false;
}
bool endsWithCi(std::string_view s, std::string_view word) {
  return s.size() >= word.size() && hasAtCi(s, s.size() - word.size(), word);
}
// Characters (code points) of UTF-8 text.
size_t charCount(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// "Bearer", white space, then 8+ of [A-Za-z0-9._-].
std::string redactBearer(std::string_view in) {
  if (!containsCi(in, "bearer")) return std::string(in);
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    if (hasAtCi(in, i, "bearer")) {
      size_t j = i + 6;
      while (j < in.size() && isAsciiSpace(in[j])) ++j;
      // Only a separated value is scanned: scanning after every "bearer"
      // in "bearerbearer…" would be quadratic.
      size_t k = j;
      if (j > i + 6) {
        while (k < in.size() && (isWord(in[k]) || in[k] == '.' || in[k] == '-')) ++k;
      }
      if (k - j >= 8) {
        out.append(in.substr(i, j - i)).append(kRedacted);
        i = k;
        continue;
      }
    }
    out += in[i++];
  }
  return out;
}

// At a word boundary, "sk-" then 8+ of [A-Za-z0-9_-].
std::string redactProviderKeys(std::string_view in) {
  if (in.find("sk-") == std::string_view::npos) return std::string(in);
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    if (in.compare(i, 3, "sk-") == 0 && (i == 0 || !isWord(in[i - 1]))) {
      size_t k = i + 3;
      while (k < in.size() && (isWord(in[k]) || in[k] == '-')) ++k;
      if (k - (i + 3) >= 8) {
        out.append("sk-").append(kRedacted);
        i = k;
        continue;
      }
    }
    out += in[i++];
  }
  return out;
}

constexpr std::array<std::string_view, 7> kAssignedSecretWords = {
    "token", "secret", "password", "passphrase", "credential", "apikey", "api_key"};

// After a key ending at `k`: optional quote, space, ":" or "=", space,
// optional quote, then 6+ characters other than white space, quotes, ","
// and "}". Gives where the value starts and ends.
std::optional<std::pair<size_t, size_t>> assignedValue(std::string_view in, size_t k) {
  size_t n = in.size();
  auto isQuote = [](char c) { return c == '"' || c == '\''; };
  if (k < n && isQuote(in[k])) ++k;
  while (k < n && isAsciiSpace(in[k])) ++k;
  if (k >= n || (in[k] != ':' && in[k] != '=')) return std::nullopt;
  ++k;
  while (k < n && isAsciiSpace(in[k])) ++k;
  if (k < n && isQuote(in[k])) ++k;
  // A query value redacted earlier ends at its "&": keep the parameters after
  // it. Its own "=" may follow the separator here ("name\":=<redacted>").
  size_t r = (k < n && (in[k] == '=' || in[k] == ':')) ? k + 1 : k;
  if (in.compare(r, kRedacted.size(), kRedacted) == 0 &&
      (r + kRedacted.size() == n || in[r + kRedacted.size()] == '&')) {
    return std::make_pair(r, r + kRedacted.size());
  }
  size_t v = k;
  while (v < n && !isAsciiSpace(in[v]) && !isQuote(in[v]) && in[v] != ',' && in[v] != '}') ++v;
  if (charCount(in.substr(k, v - k)) < 6) return std::nullopt;
  return std::make_pair(k, v);
}

// A word naming a secret, then ":" or "=" and a value of 6+ characters.
std::string redactAssignments(std::string_view in) {
  if (!containsAnyCi(in, std::array<std::string_view, 6>{"token", "secret", "password", "passphrase",
                                                         "credential", "api"})) {
    return std::string(in);
  }
  std::string out;
  out.reserve(in.size());
  size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    if (!isWord(in[i])) {
      out += in[i++];
      continue;
    }
    size_t e = i;
    while (e < n && isWord(in[e])) ++e;
    std::string_view word = in.substr(i, e - i);
    // Key ends to try: "…api-key…" spans two words; otherwise the word itself.
    std::array<std::optional<size_t>, 2> keyEnds;
    if (endsWithCi(word, "api") && e + 1 < n && in[e] == '-' && hasAtCi(in, e + 1, "key")) {
      size_t e2 = e + 1;
      while (e2 < n && isWord(in[e2])) ++e2;
      keyEnds[0] = e2;
    }
    if (containsAnyCi(word, kAssignedSecretWords)) keyEnds[1] = e;
    bool replaced = false;
    for (auto& k : keyEnds) {
      if (!k) continue;
      if (auto value = assignedValue(in, *k)) {
        out.append(in.substr(i, value->first - i)).append(kRedacted);
        i = value->second;
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out.append(word);
      i = e;
    }
  }
  return out;
}

// "?" or "&", a name holding token, key, secret or sig, "=", the value.
std::string redactQueryValues(std::string_view in) {
  if (in.find_first_of("?&") == std::string_view::npos) return std::string(in);
  std::string out;
  out.reserve(in.size());
  size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    if (in[i] != '?' && in[i] != '&') {
      out += in[i++];
      continue;
    }
    size_t j = i + 1;
    while (j < n && in[j] != '=' && in[j] != '&' && !isAsciiSpace(in[j])) ++j;
    std::string_view name = in.substr(i + 1, j - i - 1);
    if (j < n && in[j] == '=' &&
        containsAnyCi(name, std::array<std::string_view, 4>{"token", "key", "secret", "sig"})) {
      size_t v = j + 1;
      while (v < n && in[v] != '&' && !isAsciiSpace(in[v])) ++v;
      if (v > j + 1) {
        out.append(in.substr(i, j + 1 - i)).append(kRedacted);
        i = v;
        continue;
      }
    }
    // A later "?" inside this name would see a suffix of it, which fails too.
    out.append(in.substr(i, j - i));
    i = j;
  }
  return out;
}

bool namesSecretFlag(std::string_view name) {
  if (endsWithCi(name, "s")) name.remove_suffix(1);
  for (auto w : {"token", "secret", "password", "passphrase", "credential", "key"}) {
    if (endsWithCi(name, w)) return true;
  }
  return false;
}

// A value runs to white space outside quotes, the way the shell joins
// glued pieces ('abc'def, "x"y) into one argument; an unclosed quote runs
// to the end.
size_t flagValueEnd(std::string_view in, size_t v) {
  while (v < in.size() && !isAsciiSpace(in[v])) {
    if (in[v] == '"' || in[v] == '\'') {
      size_t close = in.find(in[v], v + 1);
      if (close == std::string_view::npos) return in.size();
      v = close + 1;
    } else {
      ++v;
    }
  }
  return v;
}

// "--token VALUE", "--api-key=VALUE", "-password 'VALUE'": the value of a
// flag naming a secret, whatever its length.
std::string redactFlagValues(std::string_view in) {
  if (in.find('-') == std::string_view::npos) return std::string(in);
  std::string out;
  out.reserve(in.size());
  size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    if (in[i] != '-' || (i > 0 && !isAsciiSpace(in[i - 1]))) {
      out += in[i++];
      continue;
    }
    size_t s = i + 1;
    if (s < n && in[s] == '-') ++s;
    size_t j = s;
    while (j < n && (isWord(in[j]) || in[j] == '-')) ++j;
    if (j > s && namesSecretFlag(in.substr(s, j - s)) && j < n) {
      size_t v = j;
      if (in[j] == '=') {
        ++v;
      } else {
        while (v < n && isAsciiSpace(in[v])) ++v;
      }
      bool separated = v > j;
      if (separated && v < n && !isAsciiSpace(in[v]) && (in[j] == '=' || in[v] != '-')) {
        out.append(in.substr(i, v - i)).append(kRedacted);
        i = flagValueEnd(in, v);
        continue;
      }
    }
    out.append(in.substr(i, j - i));
    i = j;
  }
  return out;
}

constexpr std::array<std::string_view, 11> kSecretKeyWords = {
    "key", "token", "secret", "password", "passphrase", "credential",
    "auth", "bearer", "cookie", "session", "email"};

std::string numberText(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

std::string scalarText(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::string:
      return std::string(v.get_string());
    case boost::json::kind::bool_:
      return v.get_bool() ? "true" : "false";
    case boost::json::kind::int64:
      return std::to_string(v.get_int64());
    case boost::json::kind::uint64:
      return std::to_string(v.get_uint64());
    case boost::json::kind::double_:
      return numberText(v.get_double());
    default:
      return boost::json::serialize(v);
  }
}

}  // namespace

std::string redactSecretsInText(std::string_view text) {
  std::string s = redactBearer(text);
  s = redactProviderKeys(s);
  s = redactAssignments(s);
  s = redactQueryValues(s);
  return redactFlagValues(s);
}

std::string redactValue(const boost::json::value& value) {
  if (value.is_null()) return "null";
  if (value.is_object()) {
    std::string out = "{";
    bool first = true;
    for (const auto& member : value.get_object()) {
      if (!first) out += ", ";
      first = false;
      std::string_view key = member.key();
      out.append(key);
      if (containsAnyCi(key, kSecretKeyWords)) {
        out += ": <redacted>";
      } else {
        out += ": " + redactValue(member.value());
      }
    }
    return out + "}";
  }
  if (value.is_array()) {
    size_t n = value.get_array().size();
    return "[" + std::to_string(n) + (n == 1 ? " item]" : " items]");
  }
  return internal::cutWithEllipsis(scalarText(value), 120);
}

std::string summariseForLog(const boost::json::object& payload) {
  return internal::cutWithEllipsis(redactValue(payload), 1200);
}

}  // namespace corvane
