// Sealed envelopes and strict base64 on hostile text: base64 decodes only
// its canonical form; an opened envelope never comes from bytes we did not
// seal; a JSON object read from bytes seals and opens to itself, and its
// sealed frame text is the sealed frame serialised.
#include <cmath>
#include <stdexcept>

#include "app/e2ee/base64.h"
#include "app/e2ee/envelope.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;
namespace json = boost::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Bytes key(32, 0x42);
  std::string_view text = fuzz::textOf(data, size);

  auto decoded = base64Decode(text);
  if (decoded) {
    FUZZ_CHECK(base64Encode(*decoded) == text);
    FUZZ_CHECK(base64DecodedSize(text) == decoded->size());
  }
  if (auto n = base64DecodedSize(text)) {
    Bytes out(*n);
    bool canonical = base64DecodeInto(text, out.data());
    FUZZ_CHECK(canonical == decoded.has_value());
    if (canonical) FUZZ_CHECK(out == *decoded);
  }

  auto object = jsonObjectOf(ByteView(data, size));
  if (!object) return 0;
  // Whatever the text claims, it opens to nothing we did not seal.
  if (const json::value* e = object->if_contains("__e2e"); e && e->is_object()) {
    auto opened = unwrapPayload(key, e->as_object(), "agents_list", std::nullopt);
    FUZZ_CHECK(!opened.has_value());
  }
  try {
    json::object sealed = wrapPayload(key, 5, "agents_list", std::string("s"), *object);
    auto opened = unwrapPayload(key, sealed.at("__e2e").as_object(), "agents_list", std::string("s"));
    FUZZ_CHECK(opened.has_value());
    // The text sealed is the text opened. (Boost.JSON 1.81 may read a double
    // one unit in the last place off, so the values are compared through
    // the parser once.)
    json::error_code ec;
    json::value reread = json::parse(json::serialize(*object), ec);
    FUZZ_CHECK(!ec && json::serialize(*opened) == json::serialize(reread));
    // Taken as a frame, its sealed text is the serialised sealed frame.
    json::object frame = *object;
    const json::value* payload = object->if_contains("payload");
    frame["payload"] = wrapPayload(key, 6, "agents_list", std::string("s"), payload ? *payload : json::value());
    FUZZ_CHECK(sealedFrameText(key, 6, "agents_list", std::string("s"), *object) == json::serialize(frame));
  } catch (const std::invalid_argument&) {
    // Only a number JSON cannot write is refused.
    FUZZ_CHECK(json::serialize(*object).find("Infinity") != std::string::npos ||
               json::serialize(*object).find("NaN") != std::string::npos);
  }
  return 0;
}
