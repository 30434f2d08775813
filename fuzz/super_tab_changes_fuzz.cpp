// A Swarm changes answer applied to held parts, on hostile JSON: the input
// is {"load": a parts answer, "changes": [changes answers...]}. Applying
// either works or fails with a reading failure; whatever was applied keeps
// its saved form (written, read back, written again: the same), and the
// state it gives reads as a snapshot or fails as a reader does.
#include <boost/json.hpp>

#include "app/super_tabs/super_tab_parts.h"
#include "app/super_tabs/super_tab_read.h"
#include "app/super_tabs/super_tab_snapshot.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;
namespace json = boost::json;

namespace {

void readSnapshot(const SuperTabParts& parts) {
  try {
    SuperTabSnapshot::fromJson(parts.state());
  } catch (const SuperTabFormatError&) {
  } catch (const SuperTabTypeError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  json::error_code ec;
  json::value doc = json::parse(fuzz::textOf(data, size), ec);
  if (ec || !doc.is_object()) return 0;
  const json::value* load = doc.as_object().if_contains("load");
  const json::value* changes = doc.as_object().if_contains("changes");
  if (!load || !changes || !changes->is_array()) return 0;
  std::optional<SuperTabParts> parts;
  try {
    parts = SuperTabParts::firstLoad(*load);
  } catch (const SuperTabFormatError&) {
    return 0;
  } catch (const SuperTabTypeError&) {
    return 0;
  }
  for (const json::value& answer : changes->get_array()) {
    if (!answer.is_object()) continue;
    try {
      parts->apply(answer.get_object());
    } catch (const SuperTabFormatError&) {
      // A failed apply leaves the parts for the controller to drop.
      return 0;
    } catch (const SuperTabTypeError&) {
      return 0;
    }
    json::object saved = parts->toJson();
    SuperTabParts restored = SuperTabParts::fromJson(saved);
    FUZZ_CHECK(restored.toJson() == saved);
    FUZZ_CHECK(restored.state() == parts->state());
    readSnapshot(*parts);
  }
  return 0;
}
