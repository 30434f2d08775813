// One page of the account's Swarm list, on hostile JSON: the reader gives
// a page or a reading failure, nothing else; every listed Swarm came with
// a text id and name, and a cursor only from a text `next`.
#include <boost/json.hpp>

#include "app/super_tabs/super_tab_list_page.h"
#include "app/super_tabs/super_tab_read.h"
#include "fuzz/json_input_fuzz.h"

using namespace corvane;
namespace json = boost::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::readJsonInput<SuperTabFormatError, SuperTabTypeError>(data, size, [](const json::value& doc) {
    SuperTabListPage page = superTabListPage(doc);
    const json::array& tabs = doc.as_object().at("tabs").as_array();
    FUZZ_CHECK(page.swarms.size() == tabs.size());
    FUZZ_CHECK(page.owners.size() <= page.swarms.size());
    FUZZ_CHECK(page.waiting.size() <= page.swarms.size());
    if (page.next) FUZZ_CHECK(doc.as_object().at("next").is_string());
  });
}
