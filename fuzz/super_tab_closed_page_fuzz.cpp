// One page of a project's closed groups, on hostile JSON: the reader gives
// a page or a reading failure; a next page is named only after groups.
#include <boost/json.hpp>

#include "app/super_tabs/super_tab_closed_work.h"
#include "app/super_tabs/super_tab_read.h"
#include "fuzz/json_input_fuzz.h"

using namespace corvane;
namespace json = boost::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::readJsonInput<SuperTabFormatError, SuperTabTypeError>(data, size, [](const json::value& doc) {
    SuperTabClosedPage page = superTabClosedPage(doc);
    FUZZ_CHECK(page.groups.size() == doc.as_object().at("groups").as_array().size());
    if (page.next) FUZZ_CHECK(!page.groups.empty());
    if (page.lastChangedAt) FUZZ_CHECK(page.next);
  });
}
