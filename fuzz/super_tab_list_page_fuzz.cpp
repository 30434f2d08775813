// One page of the account's Swarm list, on hostile JSON: the reader gives
// a page or a reading failure, nothing else; every listed Swarm came with
// a text id and name, and a cursor only from a text `next`.
#include <boost/json.hpp>

#include "app/super_tabs/super_tab_list_page.h"
#include "app/super_tabs/super_tab_read.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;
namespace json = boost::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  json::error_code ec;
  json::value doc = json::parse(fuzz::textOf(data, size), ec);
  if (ec) return 0;
  try {
    SuperTabListPage page = superTabListPage(doc);
    const json::array& tabs = doc.as_object().at("tabs").as_array();
    FUZZ_CHECK(page.swarms.size() == tabs.size());
    FUZZ_CHECK(page.owners.size() <= page.swarms.size());
    FUZZ_CHECK(page.waiting.size() <= page.swarms.size());
    if (page.next) FUZZ_CHECK(doc.as_object().at("next").is_string());
  } catch (const SuperTabFormatError&) {
  } catch (const SuperTabTypeError&) {
  }
  return 0;
}
