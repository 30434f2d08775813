// The update metadata on hostile text: an entry offered is always usable
// (a Windows package version with three leading numbers) and carries its
// document's fields as given; an arm64 machine also reads the x64 entry and
// is never offered an older build than x64 would be; re-serialising the
// document changes no answer; the version order is strict.
#include <boost/json.hpp>

#include "app/update/windows_desktop_updater.h"
#include "app/update/windows_install_layout.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;
namespace json = boost::json;

namespace {

void checkOrder(const std::string& a, const std::string& b) {
  FUZZ_CHECK(!semverGt(a, a));
  FUZZ_CHECK(!(semverGt(a, b) && semverGt(b, a)));
}

// The entry is the document's own under `key`.
bool sameAsEntry(const json::value& doc, const char* key, const UpdateInfo& info) {
  const json::value* e = doc.as_object().if_contains(key);
  if (!e || !e->is_object()) return false;
  const json::object& o = e->as_object();
  auto text = [&](const char* name, const std::string& want) {
    const json::value* v = o.if_contains(name);
    return v && v->is_string() && v->as_string() == want;
  };
  const json::value* size = o.if_contains("size");
  if (!size || !(size->is_int64() || size->is_uint64())) return false;
  const int64_t n = size->is_int64() ? size->as_int64() : static_cast<int64_t>(size->as_uint64());
  return text("version", info.version) && text("url", info.url) && text("sha256", info.sha256) && n == info.size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::string_view text = fuzz::textOf(data, size);
  json::error_code ec;
  json::value doc = json::parse(text, ec);
  if (ec) {
    const size_t lf = text.find('\n');
    checkOrder(std::string(text.substr(0, lf)), lf == std::string_view::npos ? "" : std::string(text.substr(lf + 1)));
    return 0;
  }
  const auto x64 = newestUpdateEntry(doc, "x64");
  const auto arm64 = newestUpdateEntry(doc, "arm64");
  if (!doc.is_object()) {
    FUZZ_CHECK(!x64 && !arm64);
    return 0;
  }
  for (const auto* found : {&x64, &arm64}) {
    if (!*found) continue;
    const UpdateInfo& u = **found;
    FUZZ_CHECK(windowsPackageVersion(u.version));
    checkOrder(u.version, "1.0.0");
  }
  if (x64) {
    FUZZ_CHECK(sameAsEntry(doc, "desktop-windows-x64", *x64));
    FUZZ_CHECK(arm64);
    FUZZ_CHECK(!semverGt(x64->version, arm64->version));
  }
  if (arm64) {
    FUZZ_CHECK(sameAsEntry(doc, "desktop-windows-arm64", *arm64) || sameAsEntry(doc, "desktop-windows-x64", *arm64));
  }
  if (x64 && arm64) checkOrder(x64->version, arm64->version);
  // A number too large for a double serialises as a text the parser refuses.
  const json::value again = json::parse(json::serialize(doc), ec);
  if (ec) return 0;
  FUZZ_CHECK(newestUpdateEntry(again, "x64") == x64);
  FUZZ_CHECK(newestUpdateEntry(again, "arm64") == arm64);
  return 0;
}
