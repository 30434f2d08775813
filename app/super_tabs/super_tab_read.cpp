#include "app/super_tabs/super_tab_read.h"

#include <cmath>
#include <limits>

#include "app/core/iso_time.h"

namespace corvane::super_tab_read {

namespace {

[[noreturn]] void typeError(std::string_view key, std::string_view wanted) {
  throw SuperTabTypeError("Swarm key " + std::string(key) + " is not " + std::string(wanted) + ".");
}

}  // namespace

const value* member(const object& o, std::string_view key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->value();
}

bool isAbsentOrNull(const object& o, std::string_view key) {
  const value* v = member(o, key);
  return !v || v->is_null();
}

std::optional<int64_t> numberAsInteger(const value& v) {
  if (v.is_int64()) return v.get_int64();
  if (v.is_uint64()) {
    uint64_t u = v.get_uint64();
    return u > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(u);
  }
  if (v.is_double()) {
    double d = std::trunc(v.get_double());
    if (!std::isfinite(d)) return std::nullopt;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return int64_t(d);
  }
  return std::nullopt;
}

std::string requiredText(const object& o, std::string_view key) {
  const value* v = member(o, key);
  if (!v || !v->is_string()) throw SuperTabFormatError("Missing Swarm " + std::string(key) + ".");
  return std::string(v->get_string());
}

std::optional<std::string> optionalText(const object& o, std::string_view key) {
  const value* v = member(o, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) typeError(key, "text");
  return std::string(v->get_string());
}

std::optional<std::string> textIfText(const object& o, std::string_view key) {
  const value* v = member(o, key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

bool flag(const object& o, std::string_view key) {
  const value* v = member(o, key);
  return v && v->is_bool() && v->get_bool();
}

int64_t requiredNumber(const object& o, std::string_view key) {
  const value* v = member(o, key);
  std::optional<int64_t> n = v ? numberAsInteger(*v) : std::nullopt;
  if (!n) typeError(key, "a number");
  return *n;
}

std::optional<int64_t> optionalNumber(const object& o, std::string_view key) {
  const value* v = member(o, key);
  if (!v || v->is_null()) return std::nullopt;
  std::optional<int64_t> n = numberAsInteger(*v);
  if (!n) typeError(key, "a number");
  return n;
}

std::optional<int64_t> numberIfNumber(const object& o, std::string_view key) {
  const value* v = member(o, key);
  return v ? numberAsInteger(*v) : std::nullopt;
}

std::optional<int64_t> positive(const value& v) {
  if (v.is_int64()) return v.get_int64() > 0 ? std::optional<int64_t>(v.get_int64()) : std::nullopt;
  if (v.is_uint64()) return numberAsInteger(v);
  if (v.is_double()) {
    double d = v.get_double();
    if (!(d > 0) || std::trunc(d) != d || d >= 9.2233720368547758e18) return std::nullopt;
    return int64_t(d);
  }
  return std::nullopt;
}

std::optional<WallTime> optionalTime(const object& o, std::string_view key) {
  std::optional<std::string> text = optionalText(o, key);
  return text ? parseIsoDateTime(*text) : std::nullopt;
}

std::optional<WallTime> timeIfText(const value& v) {
  return v.is_string() ? parseIsoDateTime(v.get_string()) : std::nullopt;
}

std::vector<std::string> textEntries(const object& o, std::string_view key) {
  std::vector<std::string> out;
  const value* v = member(o, key);
  if (!v || v->is_null()) return out;
  if (!v->is_array()) typeError(key, "a list");
  for (const value& item : v->get_array()) {
    if (item.is_string()) out.emplace_back(item.get_string());
  }
  return out;
}

std::vector<std::string> allTexts(const object& o, std::string_view key) {
  const value* v = member(o, key);
  if (!v || !v->is_array()) typeError(key, "a list");
  std::vector<std::string> out;
  for (const value& item : v->get_array()) {
    if (!item.is_string()) typeError(key, "a list of texts");
    out.emplace_back(item.get_string());
  }
  return out;
}

object superTabMap(const value& v) {
  if (!v.is_object()) throw SuperTabFormatError("Invalid Swarm response.");
  return v.get_object();
}

std::optional<object> optionalObject(const object& o, std::string_view key) {
  const value* v = member(o, key);
  if (!v || v->is_null()) return std::nullopt;
  return superTabMap(*v);
}

std::vector<object> objectList(const value& v) {
  return readList(v, [](const object& o) { return o; });
}

std::optional<std::vector<std::string_view>> pathSegments(std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  path.remove_prefix(1);
  std::vector<std::string_view> segments;
  while (true) {
    size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

namespace {

// The UTF-16 sort key of a code point starting at `p`: supplementary
// characters sort as surrogates, below U+E000.
uint32_t utf16SortKey(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  uint32_t cp;
  size_t len;
  if (c < 0x80) { cp = c; len = 1; }
  else if ((c >> 5) == 0x6) { cp = c & 0x1F; len = 2; }
  else if ((c >> 4) == 0xE) { cp = c & 0x0F; len = 3; }
  else { cp = c & 0x07; len = 4; }
  for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  if (cp >= 0x10000) return 0xD800 + ((cp - 0x10000) >> 10);  // the high surrogate decides
  return cp;
}

}  // namespace

std::strong_ordering compareUtf16(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t i0 = i, j0 = j;
    uint32_t ka = utf16SortKey(a, i), kb = utf16SortKey(b, j);
    if (ka != kb) return ka <=> kb;
    // Same high surrogate (or same BMP unit): the remaining bytes order as
    // the low surrogates do.
    std::string_view ra = a.substr(i0, i - i0), rb = b.substr(j0, j - j0);
    if (ra != rb) return ra <=> rb;
  }
  if (i < a.size()) return std::strong_ordering::greater;
  if (j < b.size()) return std::strong_ordering::less;
  return std::strong_ordering::equal;
}

}  // namespace corvane::super_tab_read
