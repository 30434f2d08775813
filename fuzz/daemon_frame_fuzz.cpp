// Daemon frames as text: decoding gives JSON whose text decodes to the same
// value, and the log form of any text is redacted and bounded.
#include "app/ws/ws_frame.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::textOf(data, size);
  if (auto v = decodeOrNull(text)) {
    std::string again = boost::json::serialize(*v);
    auto back = decodeOrNull(again);
    // Numbers past the double range read as infinity, which has no JSON text.
    if (again.find("Infinity") == std::string::npos) {
      FUZZ_CHECK(back.has_value());
      FUZZ_CHECK(boost::json::serialize(*back) == again);
    }
  }
  std::string logged = redactForLog(text);
  // 1,200 characters and the ellipsis: at most 4 bytes each, and 3.
  FUZZ_CHECK(logged.size() <= 1200 * 4 + 3);
  return 0;
}
