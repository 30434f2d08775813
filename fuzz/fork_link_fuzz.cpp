// Fork links on hostile text: a link that parses has a canonical text of at
// most 148 characters that parses back to the same link.
#include "app/community/fork_link.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::textOf(data, size);
  if (auto link = ForkLink::parse(text)) {
    FUZZ_CHECK(text.size() <= kMaxForkLinkLength);
    const std::string url = link->url();
    FUZZ_CHECK(url.size() <= 148);
    FUZZ_CHECK(ForkLink::parse(url) == link);
    FUZZ_CHECK(link->key() == link->id + "/" + link->request);
  }
  return 0;
}
