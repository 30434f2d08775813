// Session search replies on hostile JSON: never more than 100 hits, in
// reply order, each snippet within 600 UTF-16 units, an external session
// only for a hit without an agent and with an absolute folder.
#include <boost/json/parse.hpp>

#include "app/core/session_content_hit.h"
#include "app/core/text_units.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  boost::system::error_code error;
  boost::json::value reply = boost::json::parse(fuzz::textOf(data, size), error);
  if (error || !reply.is_object()) return 0;
  const auto hits = SessionContentHit::listFromReply("m", reply.get_object());
  FUZZ_CHECK(hits.size() <= SessionContentHit::kMaxHits);
  int64_t previous = -1;
  for (const SessionContentHit& hit : hits) {
    FUZZ_CHECK(hit.order > previous);
    previous = hit.order;
    FUZZ_CHECK(hit.machineId == "m");
    FUZZ_CHECK(utf16Length(hit.snippet) <= SessionContentHit::kMaxSnippet);
    FUZZ_CHECK(!hit.agentId.empty() || hit.external);
    if (hit.external) {
      FUZZ_CHECK(hit.agentId.empty());
      FUZZ_CHECK(!hit.external->cwd.empty() && hit.external->cwd.front() == '/');
    }
    FUZZ_CHECK(hit.plainSnippet().find('\x02') == std::string::npos);
  }
  return 0;
}
