// Daemon frames as text: decoding gives JSON whose text decodes to the same
// value, and the log form of any text is redacted and bounded.
#include <cmath>
#include <limits>

#include "app/ws/ws_frame.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;
namespace json = boost::json;

namespace {

// Equal values; Boost.JSON 1.81 may read a double a unit in the last place
// off its shortest text, so doubles only need to be that close.
bool sameJson(const json::value& a, const json::value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case json::kind::double_: {
      double x = a.get_double(), y = b.get_double();
      return x == y || std::abs(x - y) <= 4 * std::numeric_limits<double>::epsilon() * std::max(std::abs(x), std::abs(y));
    }
    case json::kind::array: {
      const auto &p = a.get_array(), &q = b.get_array();
      if (p.size() != q.size()) return false;
      for (size_t i = 0; i < p.size(); ++i) {
        if (!sameJson(p[i], q[i])) return false;
      }
      return true;
    }
    case json::kind::object: {
      const auto &p = a.get_object(), &q = b.get_object();
      if (p.size() != q.size()) return false;
      for (auto i = p.begin(), j = q.begin(); i != p.end(); ++i, ++j) {
        if (i->key() != j->key() || !sameJson(i->value(), j->value())) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::textOf(data, size);
  if (auto v = decodeOrNull(text)) {
    std::string again = json::serialize(*v);
    // Boost.JSON reads numbers past the double range as infinity (1e400)
    // or NaN (0e400), which have no JSON text.
    if (again.find("Infinity") == std::string::npos && again.find("NaN") == std::string::npos) {
      auto back = decodeOrNull(again);
      FUZZ_CHECK(back.has_value());
      FUZZ_CHECK(sameJson(*back, *v));
    }
  }
  std::string logged = redactForLog(text);
  // 1,200 characters and the ellipsis: at most 4 bytes each, and 3.
  FUZZ_CHECK(logged.size() <= 1200 * 4 + 3);
  return 0;
}
