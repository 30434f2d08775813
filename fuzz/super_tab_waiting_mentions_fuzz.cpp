// The waiting mentions of a Swarm that is not open, on hostile JSON: the
// reader gives one mention per list entry or a reading failure.
#include <boost/json.hpp>

#include "app/super_tabs/super_tab_list_page.h"
#include "app/super_tabs/super_tab_read.h"
#include "fuzz/json_input_fuzz.h"

using namespace corvane;
namespace json = boost::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::readJsonInput<SuperTabFormatError, SuperTabTypeError>(data, size, [](const json::value& doc) {
    std::vector<SuperTabMention> mentions = superTabWaitingMentions(doc);
    FUZZ_CHECK(mentions.size() == doc.as_object().at("mentions").as_array().size());
  });
}
