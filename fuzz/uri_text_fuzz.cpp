// URI helpers on hostile text: the parts of an absolute URI are pieces of
// the text in order and join back to it; decoding gives valid UTF-8 no
// longer than the text.
#include "app/core/uri_text.h"
#include "app/platform/process_launcher.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::textOf(data, size);
  if (auto uri = parseAbsoluteUri(text)) {
    std::string joined = std::string(uri->scheme) + ":";
    if (uri->hasAuthority) {
      joined += "//";
      if (uri->hasUserInfo) joined += std::string(uri->userInfo) + "@";
      joined += uri->host;
      // A bare ":" leaves the port empty; the text tells whether it was there.
      size_t afterHost = joined.size();
      if (!uri->port.empty() || (afterHost < text.size() && text[afterHost] == ':')) {
        joined += ":" + std::string(uri->port);
      }
    }
    joined += uri->path;
    if (uri->query) joined += "?" + std::string(*uri->query);
    if (uri->fragment) joined += "#" + std::string(*uri->fragment);
    FUZZ_CHECK(joined == text);
    FUZZ_CHECK(!uri->scheme.empty());
  }
  if (auto decoded = decodeUriComponent(text)) {
    FUZZ_CHECK(decoded->size() <= text.size());
    FUZZ_CHECK(isValidUtf8(*decoded));
  }
  return 0;
}
