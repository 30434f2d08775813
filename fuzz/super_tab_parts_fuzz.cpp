// The Swarm parts answer and the snapshot read from it, on hostile JSON:
// either a record or one of the two reading failures, nothing else.
#include <boost/json.hpp>

#include "app/super_tabs/super_tab_parts.h"
#include "app/super_tabs/super_tab_read.h"
#include "app/super_tabs/super_tab_snapshot.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;
namespace json = boost::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  json::error_code ec;
  json::value doc = json::parse(fuzz::textOf(data, size), ec);
  if (ec) return 0;
  try {
    SuperTabParts parts = SuperTabParts::firstLoad(doc);
    SuperTabSnapshot::fromJson(parts.state());
    SuperTabParts::fromJson(parts.toJson());
  } catch (const SuperTabFormatError&) {
  } catch (const SuperTabTypeError&) {
  }
  return 0;
}
