// One page of a project's closed groups, on hostile JSON: the reader gives
// a page or a reading failure; a next page is named only after groups.
#include <boost/json.hpp>

#include "app/super_tabs/super_tab_closed_work.h"
#include "app/super_tabs/super_tab_read.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;
namespace json = boost::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  json::error_code ec;
  json::value doc = json::parse(fuzz::textOf(data, size), ec);
  if (ec) return 0;
  try {
    SuperTabClosedPage page = superTabClosedPage(doc);
    FUZZ_CHECK(page.groups.size() == doc.as_object().at("groups").as_array().size());
    if (page.next) FUZZ_CHECK(!page.groups.empty());
    if (page.lastChangedAt) FUZZ_CHECK(page.next);
  } catch (const SuperTabFormatError&) {
  } catch (const SuperTabTypeError&) {
  }
  return 0;
}
